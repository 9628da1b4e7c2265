// What touches one journal row, on a large database against the same on the shop-sized one: whether the save, the
// acceptance and the deletion stay flat as the journal grows, and the day's open with them.
//
//   bench_rows SOCKET_OR_HOST DATABASE --against DATABASE0 [--repeat N]
//
// The program is started twice in this process, once on each database (two sets of windows, two connections), and
// every run does the same on both, in an order that rotates, so that noise falls on both alike:
// - save: journal::saveRow(), the entry editor's save without its window: the row-key lock, the duplicate check, the
//   worker, operation and product held and checked, the INSERT and the timesheet cell, one transaction; a new row of
//   today's shift 1 for the journal's first worker and a painting operation (its colour number unique to the run);
// - acceptance: journal::acceptRow() on that row, "ok" and back to "no" (two runs of it);
// - deletion: journal::deleteRow() of that row, its timesheet cell rewritten;
// - day open: JournalWindow::FormActivate() for today, the four shift queries read and the grid filled.
// The three changes touch one row each (their statements go by the row's key and the worker's shift and date), so
// their time should not grow with the journal: each prints its `scale ratio`, the median on DATABASE over the median
// on DATABASE0. The day's open reads the day; it stays flat only where the day is as large as the shop's
// (DATABASE = the shop over fifty years), while on the plant (ten times the workers) its day is ten times larger and
// its ratio shows that growth (the journal benchmark measures it against libpq reading the same rows).
// What each change re-reads afterwards (the shift's list, as the window does) is the day's open again, so it is not
// timed with the change.
#include "bench_support.h"

#include "app/authorization_window.h"
#include "app/startup.h"
#include "app/window_registry.h"
#include "db/data_module.h"
#include "db/dataset.h"
#include "format/c_numbers.h"
#include "journal/journal_changes.h"
#include "journal/journal_sql.h"
#include "journal/journal_window.h"
#include "ui/messages.h"

#include <QApplication>
#include <QDate>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kWarmUp = 3;
constexpr double kGoal = 1.15;
// Colour numbers of the rows this benchmark writes; far above any real colour.
constexpr int kColours = 3'000'000;

// One database with the program started on it and what a run needs there.
struct Side {
    QString database;
    Windows w;
    std::unique_ptr<bench::PgSession> pg;
    journal_sql::EntryRow row;
    int colour = kColours;
    int dayRows = 0;
    bench::Timings save, accept, erase, open;
};

void prepare(Side& s, const QString& server)
{
    bench::startProgram(s.w, server, s.database);
    s.pg = std::make_unique<bench::PgSession>(server, s.database);
    s.w.authorization->hide();
    s.w.journal->show(); // activation: today, shift 1
    Database* dm = s.w.database;
    db::Dataset* journal = dm->Smena1;
    if (journal->isEmpty())
        bench::fail(s.database.toStdString() + ": today's shift 1 has no rows (is the journal up to today?)");
    const QDate today = QDate::currentDate();
    s.row.workerId = journal->asLongLong(QStringLiteral("w_id"));
    dm->Oper->open();
    if (!dm->Oper->locate(QStringLiteral("VID"), QStringLiteral("КРАСКА")))
        bench::fail(s.database.toStdString() + ": the price list has no painting operation");
    s.row.operId = dm->Oper->asLongLong(QStringLiteral("id"));
    s.row.productId = dm->Oper->asLongLong(QStringLiteral("i_id"));
    s.row.price = dm->Oper->asDouble(QStringLiteral("cena"));
    dm->Oper->close();
    s.row.quantity = QStringLiteral("12");
    s.row.rejects = QStringLiteral("0");
    s.row.hours = QStringLiteral("1");
    s.row.shift = 1;
    s.row.date = today;
    s.row.today = today;
    // rows a broken earlier run may have left
    s.pg->run(QStringLiteral("delete from accounts_dep.smena where data = current_date and color >= %1").arg(kColours));
    // The rows earlier runs wrote and deleted are still in the indexes until a vacuum takes them out, and the same
    // worker's day gathers them run after run: both databases start clean, so that neither pays for its past runs.
    s.pg->run(QByteArrayLiteral("vacuum accounts_dep.smena, accounts_dep.h_tabel"));
}

void check(journal::Outcome o, const char* what, const Side& s)
{
    if (o != journal::Outcome::Done)
        bench::fail(s.database.toStdString() + ": the " + what + " was refused: " +
                    journal::message(o).toStdString());
}

// Save, accept twice and delete one row; each change timed by itself.
void changeOneRow(Side& s)
{
    Database& dm = *s.w.database;
    journal_sql::EntryRow row = s.row;
    row.color = ++s.colour;
    s.save.time([&] { check(journal::saveRow(dm, row), "save", s); });

    journal::ShownRow shown;
    shown.id = s.pg->value(QStringLiteral("select id from accounts_dep.smena where data = current_date and smena = 1 "
                                          "and color = %1")
                               .arg(row.color))
                   .toLongLong();
    if (shown.id == 0)
        bench::fail(s.database.toStdString() + ": the saved row is not there");
    shown.workerId = row.workerId;
    shown.productId = row.productId;
    shown.operId = row.operId;
    shown.date = row.date;
    shown.shift = row.shift;
    shown.color = row.color;
    shown.quantity = row.quantity.toDouble();
    shown.rejects = row.rejects.toLongLong();
    shown.hours = row.hours.toLongLong();
    shown.price = s.pg->value(QStringLiteral("select cena from accounts_dep.smena where id = %1").arg(shown.id)).toDouble();
    shown.mark = QStringLiteral("no");
    s.accept.time([&] { check(journal::acceptRow(dm, shown, QStringLiteral("ok")), "acceptance", s); });
    shown.mark = QStringLiteral("ok");
    s.accept.time([&] { check(journal::acceptRow(dm, shown, QStringLiteral("no")), "acceptance", s); });
    shown.mark = QStringLiteral("no");
    s.erase.time([&] { check(journal::deleteRow(dm, shown), "deletion", s); });
}

void openDay(Side& s)
{
    s.open.time([&] {
        try {
            s.w.journal->FormActivate();
        } catch (const std::exception& e) {
            bench::fail(s.database.toStdString() + ": FormActivate: " + e.what());
        }
    });
}

int dayRows(Side& s)
{
    int n = 0;
    for (int shift = 1; shift <= 4; ++shift)
        n += s.w.database->smenaQuery(shift)->recordCount();
    return n;
}

} // namespace

int main(int argc, char* argv[])
{
    bench::setProgram("bench_rows", "SOCKET_OR_HOST DATABASE --against DATABASE0 [--repeat N]");
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    format::useCNumbers(); // the figures printed in the C notation, as the program writes its numbers
    QStringList args = QApplication::arguments().mid(1);
    const int repeat = bench::takeInt(args, QStringLiteral("--repeat"), 100);
    const QString against = bench::takeString(args, QStringLiteral("--against"));
    QString server, database;
    bench::takeServerAndDatabase(args, server, database);
    if (against.isEmpty())
        bench::usage();

    std::array<Side, 2> sides;
    sides[0].database = against;
    sides[1].database = database;
    sides[1].colour = kColours + 1'000'000; // apart, should both be one database
    for (Side& s : sides)
        prepare(s, server);

    for (int i = 0; i < kWarmUp; ++i)
        for (Side& s : sides) {
            changeOneRow(s);
            openDay(s);
        }
    bench::expectNoMessages();
    for (Side& s : sides) {
        s.save = s.accept = s.erase = s.open = {};
        s.dayRows = dayRows(s);
    }
    for (int i = 0; i < repeat; ++i) {
        // The order rotates: each database goes first every other run, the changes before or after the day's open.
        Side& first = sides[i % 2];
        Side& second = sides[1 - i % 2];
        if ((i / 2) % 2 == 0) {
            changeOneRow(first);
            changeOneRow(second);
            openDay(second);
            openDay(first);
        } else {
            openDay(first);
            openDay(second);
            changeOneRow(second);
            changeOneRow(first);
        }
    }
    bench::expectNoMessages();

    const QString left = QStringLiteral("select count(*) from accounts_dep.smena where data = current_date and "
                                        "color >= %1")
                             .arg(kColours);
    for (Side& s : sides)
        if (s.pg->value(left).toInt() != 0)
            bench::fail(s.database.toStdString() + ": a row written by the benchmark was not deleted");

    auto rowsOf = [](Side& s) {
        return s.pg->value(QStringLiteral("select count(*) from accounts_dep.smena")).toLongLong();
    };
    const long long rows0 = rowsOf(sides[0]), rows1 = rowsOf(sides[1]);
    std::printf("server %s, %d runs each after %d warm-up runs\n", qPrintable(server), repeat, kWarmUp);
    std::printf("  %s: %lld journal rows, today %d rows in the four shifts\n", qPrintable(sides[0].database), rows0,
                sides[0].dayRows);
    std::printf("  %s: %lld journal rows (%.1f times), today %d rows (%.1f times)\n", qPrintable(sides[1].database),
                rows1, double(rows1) / double(rows0), sides[1].dayRows,
                double(sides[1].dayRows) / double(sides[0].dayRows));
    std::printf("%-40s %14s %14s %12s\n", "median ms", qPrintable(sides[0].database), qPrintable(sides[1].database),
                "scale ratio");
    bool within = true;
    auto line = [&](const char* name, bench::Timings Side::*t, bool flat) {
        const double a = bench::median((sides[0].*t).wall), b = bench::median((sides[1].*t).wall);
        std::printf("%-40s %14.2f %14.2f %12.2f\n", name, a, b, b / a);
        if (flat && b / a > kGoal)
            within = false;
        return b / a;
    };
    const double save = line("save (journal::saveRow)", &Side::save, true);
    const double accept = line("acceptance (journal::acceptRow)", &Side::accept, true);
    const double erase = line("deletion (journal::deleteRow)", &Side::erase, true);
    // The day's open is flat only when the day is as large on both.
    const bool sameDay = sides[1].dayRows < 1.5 * sides[0].dayRows;
    const double open = line("day open (JournalWindow::FormActivate)", &Side::open, sameDay);
    std::printf("save scale ratio: %.2f (goal <= %.2f)\n", save, kGoal);
    std::printf("acceptance scale ratio: %.2f (goal <= %.2f)\n", accept, kGoal);
    std::printf("deletion scale ratio: %.2f (goal <= %.2f)\n", erase, kGoal);
    if (sameDay)
        std::printf("day open scale ratio: %.2f (goal <= %.2f)\n", open, kGoal);
    else
        std::printf("day open scale ratio: %.2f (today has %.1f times the rows: no goal; see the journal benchmark)\n",
                    open, double(sides[1].dayRows) / double(sides[0].dayRows));
    std::printf("%s\n", within ? "all within the goal" : "NOT within the goal");

    for (Side& s : sides)
        destroyWindows(s.w);
    for (Side& s : sides)
        bench::keep(s.pg->checksum);
    return 0;
}
