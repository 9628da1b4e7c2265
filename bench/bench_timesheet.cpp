// The timesheet's rebuild of a month and its printed month on a large database, each beside a lower bound
// measured in the same run.
//
//   bench_timesheet SOCKET_OR_HOST DATABASE [--repeat N] [--loop-repeat N] [--month M --year Y]
//
// Rebuild. Program: TimesheetWindow::rebuildMonth() for the month (one transaction under the month's lock: the month's
// rows deleted, the day's hours read one day at a time, one insert). Floor: the same result through libpq as one
// set-based statement (delete and insert ... select with the 31 day sums, in one transaction). Also shown: the
// statement-by-statement loop the timesheet once used (per day the day's sums, then per worker and shift a count
// and an update or an insert), what users would get without the set-based rebuild; it runs --loop-repeat times.
// Every kind must leave the same rows: a checksum of the month's rows is compared after each.
// Print. Program: the print query opened, laid out and written to a PDF file (what the preview shows and saves).
// Floor: the print query alone through libpq, every cell read.
// Window. Program: the month chosen in the window on the screen and read into its three grids
// (TimesheetWindow::showMonth(), the grids' models reset, as the journal benchmark times the day). Floor: the three
// grids' statements (the texts the datasets sent) through libpq, every cell read and every result held. Painting has
// no floor: the first screens of the three grids painted after it are timed apart, and then each grid is scrolled
// from top to bottom a page at a time, each page painted; the median and the slowest page are printed (a page at once
// is well under the 50 ms a user would notice).
// Program and floor runs are interleaved so that machine noise falls on both alike. The last lines are the ratios of
// medians, "timesheet ratio: X.XX" (the window's month) and "rebuild ratio: X.XX".
#include "bench_support.h"

#include "app/startup.h"
#include "app/window_registry.h"
#include "db/command.h"
#include "db/data_module.h"
#include "db/dataset.h"
#include "db/sql_text.h"
#include "format/c_numbers.h"
#include "harness/widgets.h"
#include "reportengine/render.h"
#include "reportengine/report_runner.h"
#include "timesheet/timesheet_sql.h"
#include "timesheet/timesheet_window.h"
#include "ui/dataset_grid.h"
#include "ui/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using db::sql::number;

// The statements of the statement-by-statement rebuild the timesheet once used: every shift's rows of the month
// removed, then per worker, shift and day a count of the worker's row and an update of its cell or a new row.
QString deleteMonth(int month, int year)
{
    return QStringLiteral("delete from accounts_dep.h_tabel where month=") + number(month) +
           QStringLiteral(" and year=") + number(year);
}

QString countRow(qint64 workerId, int shift, int month, int year)
{
    return QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel h_tabel where w_id=") +
           number(workerId) + QStringLiteral(" and smena=") + number(shift) + QStringLiteral(" and month=") +
           number(month) + QStringLiteral(" and year=") + number(year);
}

QString updateDay(int day, qint64 hours, qint64 workerId, int shift, int month, int year)
{
    return QStringLiteral("update accounts_dep.h_tabel set d") + number(day) + QStringLiteral("='") + number(hours) +
           QStringLiteral("' where w_id=") + number(workerId) + QStringLiteral(" and smena=") + number(shift) +
           QStringLiteral(" and month=") + number(month) + QStringLiteral(" and year=") + number(year);
}

QString insertDay(int day, qint64 hours, qint64 workerId, int shift, int month, int year)
{
    return QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, d") + number(day) +
           QStringLiteral(") values(") + number(shift) + QStringLiteral(", ") + number(workerId) +
           QStringLiteral(", ") + number(month) + QStringLiteral(", ") + number(year) + QStringLiteral(", ") +
           number(hours) + u')';
}

// The month's rebuilt rows as one set-based statement: the same rows the rebuild writes.
QByteArray floorRebuild(int month, int year)
{
    const QDate first(year, month, 1);
    QString days, sums;
    for (int d = 1; d <= 31; ++d) {
        days += QStringLiteral(", d%1").arg(d);
        sums += QStringLiteral(", coalesce(sum(time) filter (where data = '%1'), 0)")
                    .arg(d <= first.daysInMonth() ? first.addDays(d - 1).toString(Qt::ISODate)
                                                  : QStringLiteral("infinity"));
    }
    return (QStringLiteral("begin; ") + deleteMonth(month, year) +
            QStringLiteral("; insert into accounts_dep.h_tabel(smena, w_id, month, year%1) select smena, w_id, %2, %3%4"
                           " from accounts_dep.smena where data >= '%5' and data < '%6' group by smena, w_id; commit")
                .arg(days)
                .arg(month)
                .arg(year)
                .arg(sums)
                .arg(first.toString(Qt::ISODate), first.addMonths(1).toString(Qt::ISODate)))
        .toUtf8();
}

// The month's rows in a canonical order, hashed, to tell that every kind left the same result.
QByteArray monthDigest(int month, int year)
{
    QString days;
    for (int d = 1; d <= 31; ++d)
        days += QStringLiteral(" || ',' || d%1").arg(d);
    return QStringLiteral(
               "select count(*) || ':' || md5(coalesce(string_agg(smena || '/' || w_id%1, ';' order by smena,"
               " w_id), '')) from accounts_dep.h_tabel where month=%2 and year=%3")
        .arg(days)
        .arg(month)
        .arg(year)
        .toUtf8();
}

// The statement-by-statement rebuild on the program's connection, as the timesheet once did it.
void loopRebuild(Database* dm, db::Dataset* dt, int month, int year)
{
    dm->DelSmena->setText(deleteMonth(month, year));
    dm->DelSmena->execute();
    const int n = QDate(year, month, 1).daysInMonth();
    for (int i = 1; i <= n; ++i) {
        dt->close();
        dt->setParam(QStringLiteral("data"), QDate(year, month, i));
        dt->open();
        for (dt->first(); !dt->eof(); dt->next()) {
            const int shift = dt->asInt(QStringLiteral("smena"));
            const qint64 worker = dt->asLongLong(QStringLiteral("w_id"));
            const qint64 tim = dt->asLongLong(QStringLiteral("tim"));
            dm->Control->close();
            dm->Control->setSql(countRow(worker, shift, month, year));
            dm->Control->open();
            const int cnt = dm->Control->asInt(QStringLiteral("cnt"));
            dm->Control->close();
            dm->H_Tabel_ins->setText(cnt != 0 ? updateDay(i, tim, worker, shift, month, year)
                                              : insertDay(i, tim, worker, shift, month, year));
            dm->H_Tabel_ins->execute();
        }
        dt->close();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    bench::setProgram("bench_timesheet", "SOCKET_OR_HOST DATABASE [--repeat N] [--loop-repeat N] [--month M --year Y]");
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    format::useCNumbers(); // the figures printed in the C notation, as the program writes its numbers
    QStringList args = QApplication::arguments().mid(1);
    const QDate previous = QDate::currentDate().addMonths(-1);
    const int repeat = bench::takeInt(args, QStringLiteral("--repeat"), 7);
    const int loopRepeat = bench::takeInt(args, QStringLiteral("--loop-repeat"), 1, 0);
    const int month = bench::takeInt(args, QStringLiteral("--month"), previous.month());
    const int year = bench::takeInt(args, QStringLiteral("--year"), previous.year());
    if (month > 12)
        bench::usage();
    QString server, database;
    bench::takeServerAndDatabase(args, server, database);

    Windows w;
    bench::startProgram(w, server, database);
    Database* dm = w.database;
    TimesheetWindow* form = w.timesheet;
    widget<QComboBox>(form, "ComboBox1")->setCurrentIndex(month - 1);
    widget<QComboBox>(form, "ComboBox2")->setCurrentText(QString::number(year));
    if (widget<QComboBox>(form, "ComboBox2")->currentText() != QString::number(year))
        bench::fail("the year is not in the window's list");
    form->showMonth();
    bench::expectNoMessages();

    bench::PgSession pg(server, database);
    const QByteArray digestSql = monthDigest(month, year);
    const int journalRows = pg.value(QStringLiteral("select count(*) from accounts_dep.smena where data >= '%1' and "
                                                    "data < '%2'")
                                         .arg(QDate(year, month, 1).toString(Qt::ISODate),
                                              QDate(year, month, 1).addMonths(1).toString(Qt::ISODate))
                                         .toUtf8())
                                .toInt();
    if (journalRows == 0)
        bench::fail("the journal has no rows in the month (bench/make_large.sh)");

    // The reference result: the floor's.
    pg.run(floorRebuild(month, year));
    const QString expected = pg.value(digestSql);
    auto check = [&](const char* who) {
        const QString got = pg.value(digestSql);
        if (got != expected)
            bench::fail(std::string(who) + " left other rows: " + got.toStdString() + " instead of " +
                        expected.toStdString());
    };

    // The window's month: the program reads it into the grids and paints their first screens; the floor reads the
    // same three statements. Then every grid scrolled through, a page at a time.
    form->show();
    ui::DbGrid* grids[] = {form->grid(1), form->grid(2), form->grid(3)};
    auto paintGrids = [&] {
        for (ui::DbGrid* g : grids)
            bench::keep(size_t(g->viewport()->grab().cacheKey()));
    };
    auto programWindow = [&] { form->showMonth(); };
    std::vector<QByteArray> windowTexts;
    int windowRows = 0;
    for (db::Dataset* q : {dm->H_Tabel_1, dm->H_Tabel_2, dm->H_Tabel_3}) {
        windowTexts.push_back(bench::boundText(q).toUtf8());
        windowRows += q->recordCount();
    }
    if (windowRows == 0)
        bench::fail("the month has no timesheet rows");
    auto floorWindow = [&] {
        if (pg.runHeld(windowTexts) != windowRows)
            bench::fail("the window's statements gave another number of rows");
    };
    programWindow();
    floorWindow();
    std::vector<double> tWindow, tWindowFloor, tPage, tFirstScreens;
    for (int i = 0; i < repeat * 3; ++i) {
        if (i % 2 == 0) {
            tWindow.push_back(bench::timeMs(programWindow));
            tWindowFloor.push_back(bench::timeMs(floorWindow));
        } else {
            tWindowFloor.push_back(bench::timeMs(floorWindow));
            tWindow.push_back(bench::timeMs(programWindow));
        }
        tFirstScreens.push_back(bench::timeMs(paintGrids));
    }
    bench::expectNoMessages();
    int pagesScrolled = 0;
    for (ui::DbGrid* g : grids) {
        QScrollBar* bar = g->verticalScrollBar();
        for (int v = 0;; v += bar->pageStep()) {
            tPage.push_back(bench::timeMs([&] {
                bar->setValue(v);
                bench::keep(size_t(g->viewport()->grab().cacheKey()));
            }));
            ++pagesScrolled;
            if (v >= bar->maximum())
                break;
        }
    }
    form->hide();

    const double rssBefore = bench::peakRssMiB();
    auto programRebuild = [&] {
        form->rebuildMonth();
        bench::expectNoMessages();
    };
    programRebuild(); // warm-up
    check("the program's rebuild");

    std::vector<double> tProgram, tFloor, tLoop;
    for (int i = 0; i < repeat; ++i) {
        if (i % 2 == 0) {
            tProgram.push_back(bench::timeMs(programRebuild));
            check("the program's rebuild");
            tFloor.push_back(bench::timeMs([&] { pg.run(floorRebuild(month, year)); }));
            check("the floor");
        } else {
            tFloor.push_back(bench::timeMs([&] { pg.run(floorRebuild(month, year)); }));
            check("the floor");
            tProgram.push_back(bench::timeMs(programRebuild));
            check("the program's rebuild");
        }
    }
    // The day's hours per shift and worker, as the rebuild of the first release read them day by day.
    db::Dataset dayHours(dm->ADO_DB.name(), QStringLiteral("dt"));
    dayHours.setSql(timesheet_sql::kDt);
    dayHours.setFieldDefs(
        {{"smena", db::FieldType::SmallInt}, {"w_id", db::FieldType::Integer}, {"tim", db::FieldType::BigInt}});
    for (int i = 0; i < loopRepeat; ++i) {
        tLoop.push_back(bench::timeMs([&] { loopRebuild(dm, &dayHours, month, year); }));
        check("the statement-by-statement loop");
    }
    const double rssRebuild = bench::peakRssMiB();

    // Print: the query alone against the query, the layout and the PDF.
    reportengine::ReportRunner& report = form->monthReport();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("tabel.pdf"));
    int pages = 0, printRows = 0;
    qint64 pdfBytes = 0;
    auto programPrint = [&] {
        report.query().setParam(QStringLiteral("mnth"), month);
        report.query().setParam(QStringLiteral("yea"), year);
        report.open();
        report.setTitle(widget<QComboBox>(form, "ComboBox1")->currentText() + u' ' +
                        widget<QComboBox>(form, "ComboBox2")->currentText() + QStringLiteral(" г."));
        const reportengine::Document doc = report.prepare();
        printRows = report.query().recordCount();
        report.close();
        reportengine::writePdf(doc, pdf);
        pages = int(doc.pages.size());
        pdfBytes = QFileInfo(pdf).size();
    };
    QHash<QString, QVariant> params{{QStringLiteral("mnth"), month}, {QStringLiteral("yea"), year}};
    const QByteArray printSql = db::bindParams(report.query().sql(), params).toUtf8();
    int queryRows = 0;
    auto queryAlone = [&] { queryRows = pg.run(printSql); };
    programPrint();
    queryAlone();
    std::vector<double> tPrint, tQuery;
    for (int i = 0; i < repeat; ++i) {
        if (i % 2 == 0) {
            tPrint.push_back(bench::timeMs(programPrint));
            tQuery.push_back(bench::timeMs(queryAlone));
        } else {
            tQuery.push_back(bench::timeMs(queryAlone));
            tPrint.push_back(bench::timeMs(programPrint));
        }
    }
    if (queryRows != printRows)
        bench::fail("the print query gave other rows than the program's");
    const double rssEnd = bench::peakRssMiB();

    std::printf("database %s at %s, month %02d.%d: %d journal rows, %s timesheet rows (count:md5)\n",
                qPrintable(database), qPrintable(server), month, year, journalRows, qPrintable(expected));
    std::printf("%d runs of the program and the floor, interleaved, after one warm-up; %d of the loop\n", repeat,
                loopRepeat);
    std::printf("%-52s %10s %10s %8s\n", "", "median ms", "min ms", "ratio");
    const double fMed = bench::median(tFloor);
    std::printf("%-52s %10.1f %10.1f %8.2f\n", "rebuild floor: one set-based statement (libpq)", fMed,
                bench::minimum(tFloor), 1.0);
    std::printf("%-52s %10.1f %10.1f %8.2f\n", "rebuild program: rebuildMonth", bench::median(tProgram),
                bench::minimum(tProgram), bench::median(tProgram) / fMed);
    if (!tLoop.empty())
        std::printf("%-52s %10.1f %10.1f %8.2f\n", "rebuild statement by statement (the old loop)",
                    bench::median(tLoop), bench::minimum(tLoop), bench::median(tLoop) / fMed);
    const double qMed = bench::median(tQuery);
    std::printf("%-52s %10.1f %10.1f %8.2f\n", "print floor: the query alone (libpq)", qMed, bench::minimum(tQuery),
                1.0);
    std::printf("%-52s %10.1f %10.1f %8.2f\n", "print program: query + layout + PDF", bench::median(tPrint),
                bench::minimum(tPrint), bench::median(tPrint) / qMed);
    const double wMed = bench::median(tWindowFloor);
    std::printf("%-52s %10.1f %10.1f %8.2f\n", "window floor: its three statements (libpq)", wMed,
                bench::minimum(tWindowFloor), 1.0);
    std::printf("%-52s %10.1f %10.1f %8.2f\n", "window program: showMonth (the grids filled)",
                bench::median(tWindow), bench::minimum(tWindow), bench::median(tWindow) / wMed);
    std::printf("window: %d timesheet rows in the three grids; their first screens painted in %.1f ms; scrolled "
                "through in %d pages, %.1f ms a page (median), %.1f ms the slowest\n",
                windowRows, bench::median(tFirstScreens), pagesScrolled, bench::median(tPage),
                *std::max_element(tPage.begin(), tPage.end()));
    std::printf("printed month: %d workers on %d pages, PDF %lld bytes\n", printRows, pages,
                static_cast<long long>(pdfBytes));
    std::printf("peak RSS: %.1f MiB before, %.1f MiB after the rebuilds, %.1f MiB at the end\n", rssBefore, rssRebuild,
                rssEnd);
    std::printf("timesheet ratio: %.2f (goal <= 1.5)\n", bench::median(tWindow) / wMed);
    std::printf("rebuild ratio: %.2f (goal <= 2)\n", bench::median(tProgram) / fMed);

    destroyWindows(w);
    bench::keep(pg.checksum);
    return 0;
}
