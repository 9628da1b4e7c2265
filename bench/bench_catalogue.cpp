// The catalogue lists on a large database, each beside a lower bound measured in the same run.
//
//   bench_catalogue SOCKET_OR_HOST DATABASE [--repeat N] [--letters N]
//
// For the workers list ("Справочники → Рабочие") and the operation prices list ("Справочники → Цены"):
// Open. Program: the menu item triggered in the journal window, as the user picks it (the event loop having first
// done what it had left, as it has when a menu is used): the list's query opened, the window shown and its first
// screen painted (the grid's paint delivered by the window's event loop on the offscreen platform). Floor: the
// statement the list's dataset sent (same text) through libpq, every cell read.
// Typing. Program: the search box typed into key by key, the first letters (--letters, 4) of the search field of a
// row as a user types them (a surname, a product's grade), and erased again with Backspace; each key is a key press
// and release sent to the box, then the event loop runs until the list is filtered and its grid painted. Each run
// searches for another row's letters, spread over the list, so that each shows rows the grid has not drawn before.
// The search filters the rows already loaded, on the client: no statement is sent. Floor: for each key the server
// doing the same search, the list's statement with the typed text as "where FIELD ilike 'TEXT%'" around it (the
// whole statement again once the box is empty), through libpq, every cell read. The filter and ILIKE both ignore
// letter case; the grid's rows after every key are compared with the floor's.
// Program and floor runs are interleaved, their order changing every run, so that noise falls on both alike. Each
// list prints the medians of its open, of a key and of a run's keys together, and their ratios; the last line is
// "catalogue ratio: X.XX", the largest of the lists' open and keystroke ratios.
#include "bench_support.h"

#include "app/authorization_window.h"
#include "app/startup.h"
#include "app/window_registry.h"
#include "catalogs/operation_prices_list.h"
#include "catalogs/workers_list.h"
#include "db/data_module.h"
#include "db/dataset.h"
#include "db/sql_text.h"
#include "format/c_numbers.h"
#include "harness/widgets.h"
#include "journal/journal_window.h"
#include "ui/dataset_grid.h"
#include "ui/messages.h"
#include "ui/roles.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kGoal = 1.5;
constexpr int kWarmUp = 2;

// Counts the paints a widget receives: the grid's screen is there once its viewport has been painted.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Runs what the event loop has left to do, as it has when the user picks a menu item: what the journal window redid
// after the last list closed (its shifts read again, then laid out and painted) is not part of the next open.
void settleEventLoop()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the event loop until the widget has been painted again (as the program's own loop would paint it).
void waitForPaint(const PaintCounter& counter, int before, const char* what)
{
    const auto t0 = bench::Clock::now();
    while (counter.paints == before) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (bench::msSince(t0) > 10000)
            bench::fail(std::string(what) + ": the list was not painted within 10 s");
    }
}

// One span of a run: wall and client CPU time pushed into the kind's timings.
class Span {
public:
    explicit Span(bench::Timings& into)
        : into_(into)
        , cpu0_(bench::cpuMs())
        , t0_(bench::Clock::now())
        , trips0_(bench::roundTripsSoFar())
    {
    }
    void end()
    {
        into_.wall.push_back(bench::msSince(t0_));
        into_.cpu.push_back(bench::cpuMs() - cpu0_);
        if (bench::overLink())
            into_.roundTrips.push_back(double(bench::roundTripsSoFar() - trips0_));
    }

private:
    bench::Timings& into_;
    double cpu0_;
    bench::Clock::time_point t0_;
    quint64 trips0_;
};

// One search: a prefix typed key by key and erased again.
struct Search {
    QString prefix;
    std::vector<QString> typed;       // the box's text after each key
    std::vector<QByteArray> keyTexts; // the floor's statement for each key
    std::vector<int> keyRows;         // the rows each key leaves, as the floor counts them
};

struct List {
    const char* title;  // as printed
    const char* action; // the journal's menu item
    ui::CatalogueWindow* window;
    const char* windowClass;
    db::Dataset* query;
    QString field; // the search box's field
    // Found when the list is first opened.
    QByteArray openText;
    int rows = 0;
    std::vector<Search> searches; // one for each run, warm-up runs first
    // Timings: the open, each key one by one, and each run's typing as a whole.
    bench::Timings open, openFloor, key, keyFloor, typing, typingFloor;
};

QKeyEvent keyOf(QEvent::Type type, QChar c)
{
    if (c.isNull())
        return QKeyEvent(type, Qt::Key_Backspace, Qt::NoModifier);
    return QKeyEvent(type, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
}

std::string counts(const std::vector<int>& rows)
{
    std::string text;
    for (size_t k = 0; k < rows.size(); ++k)
        text += (k ? ", " : "") + std::to_string(rows[k]);
    return text;
}

// One program run: the list opened from the menu, its first screen painted, the search typed and erased key by key
// (none: only opened and closed).
void runProgram(Windows& w, List& l, const Search* search, bool timed)
{
    QLineEdit* box = widget<QLineEdit>(l.window, "Edit1");
    ui::DbGrid* grid = widget<ui::DbGrid>(l.window, "DBGrid1");
    PaintCounter counter;
    grid->viewport()->installEventFilter(&counter);
    bench::Timings scratch;
    std::vector<int> rowsSeen;
    Span* opening = nullptr;
    bool ran = false;
    ui::scriptModal(QString::fromLatin1(l.windowClass), [&](QDialog* dialog) {
        ran = true;
        waitForPaint(counter, 0, l.title);
        opening->end();
        if (!l.query->isOpen())
            bench::fail(std::string(l.title) + ": the list's query is not open");
        if (!search) {
            l.openText = bench::boundText(l.query).toUtf8();
            l.rows = l.query->recordCount();
            dialog->reject();
            return;
        }
        if (!box->isVisible() || !box->text().isEmpty())
            bench::fail(std::string(l.title) + ": the search box is not there empty");
        Span typing(timed ? l.typing : scratch);
        for (size_t k = 0; k < search->typed.size(); ++k) {
            const QChar c = k < size_t(search->prefix.size()) ? search->prefix.at(qsizetype(k)) : QChar();
            Span key(timed ? l.key : scratch);
            const int before = counter.paints;
            QKeyEvent press = keyOf(QEvent::KeyPress, c), release = keyOf(QEvent::KeyRelease, c);
            QApplication::sendEvent(box, &press);
            QApplication::sendEvent(box, &release);
            waitForPaint(counter, before, l.title);
            key.end();
            rowsSeen.push_back(grid->model()->rowCount());
            if (box->text() != search->typed[k])
                bench::fail(std::string(l.title) + ": the search box holds \"" + box->text().toStdString() +
                            "\" instead of \"" + search->typed[k].toStdString() + '"');
        }
        typing.end();
        dialog->reject();
    });
    QAction* item = widget<QAction>(w.journal, l.action);
    settleEventLoop();
    Span open(timed ? l.open : scratch);
    opening = &open;
    item->trigger();
    grid->viewport()->removeEventFilter(&counter);
    if (!ran)
        bench::fail(std::string(l.title) + ": the menu item did not open the list");
    bench::expectNoMessages();
    if (search && rowsSeen != search->keyRows)
        bench::fail(std::string(l.title) + ": typing \"" + search->prefix.toStdString() + "\" left rows " +
                    counts(rowsSeen) + " in the grid, the server's search " + counts(search->keyRows));
}

// One floor run: the list's statement, then the server's search for each key.
void runFloor(bench::PgSession& pg, List& l, const Search& search, bool timed)
{
    bench::Timings scratch;
    {
        Span open(timed ? l.openFloor : scratch);
        if (pg.run(l.openText) != l.rows)
            bench::fail(std::string(l.title) + ": the list's statement gave another number of rows");
        open.end();
    }
    Span typing(timed ? l.typingFloor : scratch);
    for (const QByteArray& text : search.keyTexts) {
        Span key(timed ? l.keyFloor : scratch);
        pg.run(text);
        key.end();
    }
    typing.end();
}

// The list opened once to learn its statement and rows; then a search for each run, each typing the first letters
// of another row (spread over the list, so that each run shows rows the grid has not drawn yet), and the floor's
// statements for it, with the rows each key leaves.
void prepare(Windows& w, bench::PgSession& pg, List& l, int letters, int runs)
{
    runProgram(w, l, nullptr, false);
    if (l.rows == 0)
        bench::fail(std::string(l.title) + ": the list is empty (is the large database made? bench/make_large.sh)");
    const QString statement = QString::fromUtf8(l.openText);
    l.query->open();
    for (int r = 0; r < runs; ++r) {
        l.query->setRecNo(int(qint64(l.rows) * (r + 1) / (runs + 1)) + 1);
        const QString value = l.query->asString(l.field).trimmed();
        Search s;
        for (QChar c : value) {
            if (s.prefix.size() == letters || c.isSpace())
                break;
            s.prefix += c;
        }
        if (s.prefix.isEmpty())
            bench::fail(std::string(l.title) + ": a row has an empty " + l.field.toStdString());
        for (qsizetype n = 1; n <= s.prefix.size(); ++n)
            s.typed.push_back(s.prefix.left(n));
        for (qsizetype n = s.prefix.size() - 1; n >= 0; --n)
            s.typed.push_back(s.prefix.left(n));
        for (const QString& t : s.typed) {
            const QString text = t.isEmpty() ? statement
                                             : QStringLiteral("select * from (%1) q where %2 ilike %3")
                                                   .arg(statement, l.field, db::sql::quote(t + u'%'));
            s.keyTexts.push_back(text.toUtf8());
            s.keyRows.push_back(pg.run(s.keyTexts.back()));
        }
        l.searches.push_back(std::move(s));
    }
    l.query->close();
}

} // namespace

int main(int argc, char* argv[])
{
    bench::setProgram("bench_catalogue", "SOCKET_OR_HOST DATABASE [--repeat N] [--letters N]");
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    format::useCNumbers(); // the figures printed in the C notation, as the program writes its numbers
    QStringList args = QApplication::arguments().mid(1);
    const int repeat = bench::takeInt(args, QStringLiteral("--repeat"), 20);
    const int letters = bench::takeInt(args, QStringLiteral("--letters"), 4);
    QString server, database;
    bench::takeServerAndDatabase(args, server, database);

    Windows w;
    bench::startProgram(w, server, database);
    Database* dm = w.database;
    // As after the authorization with the full access code: the journal on the screen, its menu the way to the lists.
    w.authorization->hide();
    w.journal->applyRole(ui::rightsOf(ui::Role::FullAccess));
    w.journal->show();
    w.journal->FormActivate();
    bench::expectNoMessages();

    bench::PgSession pg(server, database);
    List lists[] = {
        {"workers list", "N1", w.workersList, "WorkersList", dm->Workers, QStringLiteral("fio")},
        {"operation prices list", "N4", w.operationPricesList, "OperationPricesList", dm->Oper,
         QStringLiteral("marka")},
    };
    for (List& l : lists) {
        prepare(w, pg, l, letters, kWarmUp + repeat);
        for (int i = 0; i < kWarmUp; ++i) {
            runProgram(w, l, &l.searches[size_t(i)], false);
            runFloor(pg, l, l.searches[size_t(i)], false);
        }
    }

    for (int i = 0; i < repeat; ++i)
        for (List& l : lists) {
            const Search& search = l.searches[size_t(kWarmUp + i)];
            if (i % 2 == 0) {
                runProgram(w, l, &search, true);
                runFloor(pg, l, search, true);
            } else {
                runFloor(pg, l, search, true);
                runProgram(w, l, &search, true);
            }
        }
    bench::expectNoMessages();

    std::printf("database %s at %s: %d runs of each list and its floor, interleaved, after %d warm-up runs\n",
                qPrintable(database), qPrintable(server), repeat, kWarmUp);
    std::printf("server %s\n", bench::linkDescription().c_str());
    double worst = 0;
    for (List& l : lists) {
        const Search& first = l.searches[kWarmUp];
        std::printf("%s: %d rows; each run types another row's first letters and erases them (%zu keys), the "
                    "first \"%s\" leaving %s rows\n",
                    l.title, l.rows, first.typed.size(), qPrintable(first.prefix), counts(first.keyRows).c_str());
        std::printf("  %-52s %10s %10s %10s %15s\n", "", "median ms", "min ms", "max ms", "client CPU ms");
        auto line = [](const char* name, const bench::Timings& t) {
            std::printf("  %-52s %10.2f %10.2f %10.2f %15.2f\n", name, bench::median(t.wall), bench::minimum(t.wall),
                        *std::max_element(t.wall.begin(), t.wall.end()), bench::median(t.cpu));
        };
        line("open floor: its statement (libpq)", l.openFloor);
        line("open program: menu item to the first screen painted", l.open);
        line("a key, floor: the server's search (libpq)", l.keyFloor);
        line("a key, program: the list filtered and painted", l.key);
        line("typing and erasing, floor", l.typingFloor);
        line("typing and erasing, program", l.typing);
        const double openRatio = bench::median(l.open.wall) / bench::median(l.openFloor.wall);
        const double keyRatio = bench::median(l.typing.wall) / bench::median(l.typingFloor.wall);
        std::printf("  %s: open ratio %.2f, keystroke ratio %.2f (a run's keys together)\n", l.title, openRatio,
                    keyRatio);
        worst = std::max({worst, openRatio, keyRatio});
    }
    std::printf("peak RSS: %.1f MiB\n", bench::peakRssMiB());
    std::printf("catalogue ratio: %.2f (goal <= %.1f)\n", worst, kGoal);

    destroyWindows(w);
    bench::keep(pg.checksum);
    return 0;
}
