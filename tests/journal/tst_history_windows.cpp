// The windows over the database's histories: a deleted journal row brought back from the day's deleted rows through
// the journal's own save (refusals writing nothing, a second workstation first), an operation's history of prices and
// norms, and where a row's base price came from.
#include "db/data_module.h"
#include "db/session.h"
#include "db/transaction.h"
#include "format/values.h"
#include "harness/widgets.h"
#include "journal/entry_editor.h"
#include "journal/history_window.h"
#include "journal/journal_changes.h"
#include "journal/journal_window.h"
#include "support/app_fixture.h"
#include "support/other_workstation.h"
#include "support/personal_login.h"
#include "ui/dataset_grid.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

const QDate kDay(2026, 10, 5);

// Worker 1's row of operation 1 at its lowest price (10.25), 10 pieces, 1 reject, 4 hours, in shift 1.
journal_sql::EntryRow entryOn(const QDate& day)
{
    journal_sql::EntryRow r;
    r.workerId = 1;
    r.operId = 1;
    r.productId = 1;
    r.price = 10.25;
    r.quantity = QStringLiteral("10");
    r.rejects = QStringLiteral("1");
    r.hours = QStringLiteral("4");
    r.shift = 1;
    r.date = day;
    r.today = day.addDays(-1);
    return r;
}

// The row saved and deleted through the journal's changes (the timesheet follows both); its id.
qint64 saveAndDelete(TestDatabase& db, Database& dm, const QDate& day, bool accepted = false)
{
    const journal_sql::EntryRow r = entryOn(day);
    if (journal::saveRow(dm, r) != journal::Outcome::Done)
        return 0;
    const qint64 id = db.scalar(QStringLiteral("select max(id) from accounts_dep.smena")).toLongLong();
    if (accepted)
        db.exec(QStringLiteral("update accounts_dep.smena set ok = 'ok' where id = %1").arg(id));
    journal::ShownRow shown;
    shown.id = id;
    shown.workerId = r.workerId;
    shown.productId = r.productId;
    shown.operId = r.operId;
    shown.date = day;
    shown.shift = r.shift;
    shown.quantity = 10;
    shown.rejects = 1;
    shown.hours = 4;
    shown.price = r.price;
    shown.mark = QStringLiteral("no");
    return journal::deleteRow(dm, shown) == journal::Outcome::Done ? id : 0;
}

QVariant hoursOf(TestDatabase& db, const QDate& day)
{
    return db.scalar(QStringLiteral("select d%1 from accounts_dep.h_tabel where w_id=1 and smena=1 and month=%2 and "
                                    "year=%3")
                         .arg(day.day())
                         .arg(day.month())
                         .arg(day.year()));
}

QStringList column(const QTableWidget* list, int c)
{
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r)
        out << list->item(r, c)->text();
    return out;
}

// What a refused restore must leave as it was.
struct Snapshot {
    QList<QVariantList> journal, history, timesheet;
    explicit Snapshot(TestDatabase& db)
        : journal(db.rows(QStringLiteral("select * from accounts_dep.smena order by id")))
        , history(db.rows(QStringLiteral("select id, action, row_id from accounts_dep.smena_history order by id")))
        , timesheet(db.rows(QStringLiteral("select * from accounts_dep.h_tabel order by id")))
    {
    }
    bool operator==(const Snapshot&) const = default;
};

} // namespace

class TestHistoryWindows : public QObject {
    Q_OBJECT

private slots:
    void init() { ui::Messages::clearShown(); }

    // The full-access role restores today's deleted row from the journal's menu after its operation's price went up:
    // the row comes back as it was (same id, the price it was paid at), the timesheet holds its hours again, the
    // journal shows it, the deleted list no longer offers it, and the row's history names the deletion undone.
    void restoreFromTheJournal()
    {
        TestDatabase db;
        loadSmallShop(db);
        AppFixture app(db);
        Database& dm = *app.w.database;
        const QDate today = QDate::currentDate();
        const qint64 id = saveAndDelete(db, dm, today);
        QVERIFY(id > 0);
        const QList<QVariantList> kept = db.rows(
            QStringLiteral("select old_row::text from accounts_dep.smena_history where action='D' and row_id=%1")
                .arg(id));
        QCOMPARE(hoursOf(db, today).toInt(), 0);
        db.exec(QStringLiteral("update accounts_dep.norm set price = 14 where o_id = 1 and price = 10.25"));

        bool offered = false, offeredAfter = true;
        QStringList shownAfter;
        app.login(QStringLiteral("63175042"), [&] {
            JournalWindow* j = app.w.journal;
            ui::scriptModal(QStringLiteral("HistoryWindow"), [&](QDialog* d) {
                auto* restore = widget<QPushButton>(d, "ButtonRestore");
                offered = restore->isVisibleTo(d) && restore->isEnabled();
                ui::Messages::queueAnswer(true);
                restore->click();
                offeredAfter = restore->isEnabled();
                shownAfter = column(widget<QTableWidget>(d, "List"), 1);
                d->accept();
            });
            j->findChild<QAction*>("N14")->trigger();
            QCOMPARE(j->shiftQuery()->recordCount(), 1);
            QCOMPARE(j->shiftQuery()->asLongLong(QStringLiteral("id")), id);

            // the row's history: the restore names the deletion it undoes; no restore is offered there
            ui::scriptModal(QStringLiteral("HistoryWindow"), [&](QDialog* d) {
                QVERIFY(!widget<QPushButton>(d, "ButtonRestore")->isVisibleTo(d));
                const QStringList actions = column(widget<QTableWidget>(d, "List"), 1);
                QCOMPARE(actions.size(), 3);
                QVERIFY2(actions[0].startsWith(QStringLiteral("Восстановлена (удалена ")), qPrintable(actions[0]));
                QCOMPARE(actions.mid(1), QStringList({"Удалена, восстановлена", "Добавлена"}));
                d->accept();
            });
            j->findChild<QAction*>("N13")->trigger();
        });
        QVERIFY(offered);
        QVERIFY(!offeredAfter);
        QCOMPARE(shownAfter, QStringList({"Удалена, восстановлена"}));
        QCOMPARE(ui::Messages::shown().size(), 1); // the question only
        QCOMPARE(db.rows(QStringLiteral("select to_jsonb(s)::text from accounts_dep.smena s")), kept);
        QCOMPARE(db.scalar(QStringLiteral("select cena from accounts_dep.smena")).toDouble(), 10.25);
        QCOMPARE(hoursOf(db, today).toInt(), 4);
        QCOMPARE(db.rows(QStringLiteral("select h.action, coalesce(d.action, '-') from accounts_dep.smena_history h "
                                        "left join accounts_dep.smena_history d on d.id = h.undoes "
                                        "where h.row_id=%1 order by h.id")
                             .arg(id)),
                 QList<QVariantList>({{"I", "-"}, {"D", "-"}, {"I", "D"}}));
    }

    // A restore that the journal's rules refuse says why once the transaction has ended and writes nothing: not the
    // row, not its history, not the timesheet.
    void refusedRestoreWritesNothing_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("outcome");
        QTest::newRow("month closed") << "insert into accounts_dep.closed_month (year, month) values (2026, 10)"
                                      << int(journal::Outcome::MonthClosed);
        QTest::newRow("duplicate") << "insert into accounts_dep.smena (id, w_id, i_id, o_id, cena, kol_vo, brak, data,"
                                      " smena, color, time, ok, vvod, prize, id_doc, id_doc_item, f_gds_qty_use,"
                                      " id_gds_use, id_cons_use) values (900, 1, 1, 1, 10.25, 3, 0, '2026-10-05', 1, 0,"
                                      " 2, 'no', '2026-10-05', 0, 0, 0, 0, 0, 0)"
                                   << int(journal::Outcome::Duplicate);
        QTest::newRow("worker gone") << "delete from cmn_contractor.person where id = 1"
                                     << int(journal::Outcome::WorkerGone);
        QTest::newRow("operation gone") << "delete from accounts_dep.norm where o_id = 1;"
                                           " delete from accounts_dep.oper where id = 1"
                                        << int(journal::Outcome::OperationGone);
        QTest::newRow("restored elsewhere")
            << "select set_config('kesta.restores', (select id::text from accounts_dep.smena_history where"
               " action = 'D'), false); insert into accounts_dep.smena (id, w_id, i_id, o_id, cena, kol_vo, brak, data,"
               " smena, color, time, ok, vvod, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)"
               " select (old_row->>'id')::int, 1, 1, 1, 10.25, 10, 1, '2026-10-05', 1, 0, 4, 'no', '2026-10-04', 0, 0,"
               " 0, 0, 0, 0 from accounts_dep.smena_history where action = 'D'"
            << int(journal::Outcome::AlreadyRestored);
    }
    void refusedRestoreWritesNothing()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, outcome);
        TestDatabase db;
        loadSmallShop(db);
        AppFixture app(db);
        Database& dm = *app.w.database;
        QVERIFY(saveAndDelete(db, dm, kDay) > 0);
        HistoryWindow window;
        window.allowRestore(&dm);
        window.showDeletedOf(dm.ADO_DB.name(), kDay);
        // another workstation's change after the list was shown
        {
            db::Connector& other = connectAs(QStringLiteral("other"), db);
            run(other, meanwhile);
            db::removeConnector(QStringLiteral("other"));
        }
        const Snapshot before(db);
        ui::Messages::queueAnswer(true);
        widget<QPushButton>(&window, "ButtonRestore")->click();
        QCOMPARE(Snapshot(db), before);
        const QList<ui::ShownMessage> shown = ui::Messages::shown();
        QCOMPARE(shown.size(), 2); // the question, then the refusal
        QCOMPARE(shown[1].text, journal::restoreMessage(journal::Outcome(outcome)));
        QVERIFY(!db::transactionOpen(dm.ADO_DB.name()));
    }

    // An accepted row comes back not accepted (the database's rule), and the question says so first. By keyboard:
    // Tab goes from the list to "Восстановить".
    void acceptedRowComesBackNotAccepted()
    {
        TestDatabase db;
        loadSmallShop(db);
        AppFixture app(db);
        Database& dm = *app.w.database;
        const qint64 id = saveAndDelete(db, dm, kDay, true);
        QVERIFY(id > 0);
        HistoryWindow window;
        window.allowRestore(&dm);
        window.showDeletedOf(dm.ADO_DB.name(), kDay);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* list = widget<QTableWidget>(&window, "List");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), widget<QPushButton>(&window, "ButtonRestore"));
        ui::Messages::queueAnswer(true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(ui::Messages::shown().size(), 1);
        QCOMPARE(ui::Messages::shown()[0].text,
                 QStringLiteral("Вернуть удалённую запись в журнал такой, какой она была?\nОтметка приёмки не "
                                "восстанавливается: запись вернётся непринятой."));
        QCOMPARE(db.rows(QStringLiteral("select id, ok, kol_vo, cena from accounts_dep.smena")),
                 QList<QVariantList>({{id, "no", 10, 10.25}}));
        QCOMPARE(hoursOf(db, kDay).toInt(), 4);
    }

    // Two workstations restore one deletion at once: the other one holds the row's key, the program waits for it,
    // then finds the row restored and says so; the row is there once, restored once.
    void secondWorkstationRestoresFirst()
    {
        TestDatabase db;
        loadSmallShop(db);
        AppFixture app(db);
        Database& dm = *app.w.database;
        const qint64 id = saveAndDelete(db, dm, kDay);
        QVERIFY(id > 0);
        const qint64 deletion =
            db.scalar(QStringLiteral("select id from accounts_dep.smena_history where action='D'")).toLongLong();
        HistoryWindow window;
        window.allowRestore(&dm);
        window.showDeletedOf(dm.ADO_DB.name(), kDay);

        journal_sql::EntryRow row = entryOn(kDay);
        row.today = kDay.addDays(-1);
        OtherWorkstation other(db, QStringLiteral("restorer"),
                               {journal_sql::lockRowKey(row), journal_sql::nameRestoredDeletion(deletion),
                                journal_sql::insertRestoredRow(row, id)},
                               1);
        ui::Messages::queueAnswer(true);
        widget<QPushButton>(&window, "ButtonRestore")->click();
        QVERIFY2(other.finish(), qPrintable(other.error()));
        QVERIFY(other.sawWaiters());
        QCOMPARE(ui::Messages::shown().last().text, journal::restoreMessage(journal::Outcome::AlreadyRestored));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from accounts_dep.smena")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from accounts_dep.smena_history where undoes is not null"))
                     .toInt(),
                 1);
        QCOMPARE(hoursOf(db, kDay).toInt(), 0); // the other workstation wrote the row only
        QVERIFY(!widget<QPushButton>(&window, "ButtonRestore")->isEnabled());
    }

    // The operation prices list's "История цен" for the current operation: its price and its norms' changes newest
    // first, by name, the changed values in bold; Escape closes it.
    void priceHistoryOfAnOperation()
    {
        TestDatabase db;
        loadSmallShop(db);
        db.exec(QStringLiteral("update accounts_dep.oper set cena = 9.1 where id = 1"));
        db.exec(QStringLiteral("update accounts_dep.norm set price = 11 where o_id = 1 and price = 10.25"));
        AppFixture app(db);
        QList<QStringList> rows;
        QList<QList<bool>> bold;
        bool closedByEscape = false;
        app.login(QStringLiteral("63175042"), [&] {
            ui::scriptModal(QStringLiteral("OperationPricesList"), [&](QDialog* d) {
                QVERIFY(app.w.database->Oper->locate(QStringLiteral("id"), 1));
                ui::scriptModal(QStringLiteral("PriceHistoryWindow"), [&](QDialog* h) {
                    const QTableWidget* list = widget<QTableWidget>(h, "List");
                    for (int r = 0; r < list->rowCount(); ++r) {
                        QStringList cells;
                        QList<bool> marked;
                        for (int c = 1; c < list->columnCount(); ++c) {
                            cells << list->item(r, c)->text();
                            marked << list->item(r, c)->font().bold();
                        }
                        rows << cells;
                        bold << marked;
                    }
                    QTest::keyClick(h, Qt::Key_Escape);
                    closedByEscape = !h->isVisible();
                    if (h->isVisible())
                        h->reject();
                });
                widget<QPushButton>(d, "ButtonPriceHistory")->click();
                d->reject();
            });
            app.w.journal->findChild<QAction*>("N4")->trigger();
        });
        QVERIFY(closedByEscape);
        const QLocale l;
        const QString nothing;
        // Что, Изделие, Операция, Вид, Цена, Новая цена, Норма, Расценка, Премия, Логин (role, workstation after)
        const QList<QStringList> expected{
            {"Норма изменена", nothing, nothing, nothing, nothing, nothing, "200",
             l.toString(10.25) + QStringLiteral(" → 11"), "5", "sys"},
            {"Операция изменена", "ДМ-101", "РЕЗКА", "Готовая продукция", QStringLiteral("— → ") + l.toString(9.1), "0",
             nothing, nothing, nothing, "sys"},
            {"Норма добавлена", nothing, nothing, nothing, nothing, nothing, "200", l.toString(10.25), "5", "sys"},
            {"Норма добавлена", nothing, nothing, nothing, nothing, nothing, "100", l.toString(12.5), "0", "sys"},
            {"Операция добавлена", "ДМ-101", "РЕЗКА", "Готовая продукция", "—", "0", nothing, nothing, nothing, "sys"},
        };
        QCOMPARE(rows.size(), expected.size());
        for (int r = 0; r < rows.size(); ++r)
            QCOMPARE(rows[r].mid(0, 10), expected[r]);
        // bold: the norm's price and the operation's price, nothing else
        for (int r = 0; r < bold.size(); ++r)
            for (int c = 0; c < bold[r].size(); ++c)
                QCOMPARE(bold[r][c], (r == 0 && c == 7) || (r == 1 && c == 4));
    }

    // A login outside the full-access group that knows the full-access code is told that the history is not its to
    // read; no window opens.
    void priceHistoryRefusedToOthers()
    {
        TestDatabase db;
        loadSmallShop(db);
        PersonalLogin login(db, QStringLiteral("kesta_foreman"));
        ServiceFile service(db, login.name());
        AppFixture app(AppFixture::Service{QStringLiteral("kesta")});
        app.login(QStringLiteral("63175042"), [&] {
            ui::scriptModal(QStringLiteral("OperationPricesList"), [&](QDialog* d) {
                widget<QPushButton>(d, "ButtonPriceHistory")->click();
                d->reject();
            });
            app.w.journal->findChild<QAction*>("N4")->trigger();
        });
        QVERIFY(!ui::shownModals().contains(QStringLiteral("PriceHistoryWindow")));
        QCOMPARE(ui::Messages::shown().last().text, QStringLiteral("Историю цен видит только полный доступ."));
    }

    // The base price's tooltip of a row opened for a change: the norm and the date its price came from where the
    // price history knows them, plainly not where it does not; the roles without the history are told who sees it.
    void basePriceOrigin_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("tip");
        QTest::newRow("known") << "63175042" << QString() << "known";
        QTest::newRow("norm changed since") << "63175042"
                                            << "update accounts_dep.norm set price = 11 where o_id = 1 and norma = 200"
                                            << "known";
        QTest::newRow("history gone") << "63175042"
                                      << "delete from accounts_dep.price_history"
                                      << "История цен не знает, из какой нормы и от какой даты взята цена этой записи.";
        QTest::newRow("foreman") << "plinoth" << QString()
                                 << "Из какой нормы взята цена записи, показывает история цен: она доступна только "
                                    "полному доступу.";
    }
    void basePriceOrigin()
    {
        QFETCH(QString, code);
        QFETCH(QString, before);
        QFETCH(QString, tip);
        TestDatabase db;
        loadSmallShop(db);
        AppFixture app(db);
        QCOMPARE(journal::saveRow(*app.w.database, entryOn(QDate::currentDate())), journal::Outcome::Done);
        if (tip == u"known")
            tip = QStringLiteral("Цена записи взята из нормы на 200 шт. с расценкой %1, записанной %2 (логин sys).")
                      .arg(EntryEditor::shown(10.25),
                           db.scalar(QStringLiteral("select changed_at from accounts_dep.price_history where "
                                                    "source = 'norm' and new_row->>'norma' = '200'"))
                               .toDateTime()
                               .toString(format::kDateTimeFormat));
        if (!before.isEmpty())
            db.exec(before);
        QString shownTip;
        app.login(code, [&] {
            EntryEditor* e = app.w.entryEditor;
            e->prepareChange(app.w.journal->shiftQuery(), 1, false);
            shownTip = widget<QLineEdit>(e, "Edit8")->toolTip();
        });
        QCOMPARE(shownTip, tip);
    }
};

QTEST_MAIN(TestHistoryWindows)
#include "tst_history_windows.moc"
