#include "catalogs/price_history_window.h"

#include "catalogs/operation_prices_sql.h"
#include "db/command.h"
#include "format/values.h"
#include "ui/messages.h"
#include "ui/window_place.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sql = operation_prices_sql;

namespace {

enum class Names { None, Product, Kind, Made };

// The columns of an operation and of a norm, as the catalogue names them.
struct Field {
    const char* column;
    const char* caption;
    const char* source;
    Names names;
};
const Field kFields[] = {
    {"i_id", "Изделие", "oper", Names::Product},     {"vid", "Операция", "oper", Names::Kind},
    {"naimen", "Вид", "oper", Names::Made},          {"cena", "Цена", "oper", Names::None},
    {"cena_new", "Новая цена", "oper", Names::None}, {"norma", "Норма, шт.", "norm", Names::None},
    {"price", "Расценка", "norm", Names::None},      {"prize", "Премия", "norm", Names::None},
};
constexpr int kLeading = 2; // "Когда", "Что"

QString actionText(const QString& source, const QString& action)
{
    const bool norm = source == u"norm";
    if (action == u"I")
        return norm ? QStringLiteral("Норма добавлена") : QStringLiteral("Операция добавлена");
    if (action == u"D")
        return norm ? QStringLiteral("Норма удалена") : QStringLiteral("Операция удалена");
    return norm ? QStringLiteral("Норма изменена") : QStringLiteral("Операция изменена");
}

qint64 idOf(const QJsonValue& v)
{
    return v.isDouble() ? v.toInteger() : 0;
}

} // namespace

PriceHistoryWindow::PriceHistoryWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PriceHistory"));
    setWindowTitle(QStringLiteral("История цен"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(960, 380);
    QStringList captions{QStringLiteral("Когда"), QStringLiteral("Что")};
    for (const Field& f : kFields)
        captions << QString::fromUtf8(f.caption);
    captions << QStringLiteral("Логин") << QStringLiteral("Роль") << QStringLiteral("Рабочее место");
    List = new QTableWidget(0, int(captions.size()), this);
    List->setObjectName(QStringLiteral("List"));
    List->setHorizontalHeaderLabels(captions);
    List->horizontalHeader()->setStretchLastSection(true);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setTabKeyNavigation(false); // Tab leaves the list for the button
    List->verticalHeader()->hide();
    List->setAccessibleName(QStringLiteral("История цен"));
    ui::keepPlace(this, {List});
    auto* close = new QPushButton(QStringLiteral("Выход"), this);
    close->setObjectName(QStringLiteral("Button1"));
    close->setDefault(true); // Enter closes, as Escape does
    ui::connectGuarded(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List);
    layout->addLayout(buttons);
}

void PriceHistoryWindow::showOperation(const QString& cn, qint32 operationId, const QString& caption)
{
    setWindowTitle(QStringLiteral("История цен: ") + caption);
    List->setRowCount(0);
    struct Entry {
        QDateTime at;
        QString source, action, role, host, login, group, address;
        QJsonObject before, after;
    };
    QList<Entry> entries;
    QSet<qint64> products, kinds;
    {
        db::Result q = db::execStatement(cn, sql::priceHistoryOf(operationId));
        while (q.next()) {
            Entry e{q.value(0).toDateTime(),
                    q.value(1).toString(),
                    q.value(2).toString(),
                    q.value(3).toString(),
                    q.value(4).toString(),
                    q.value(5).toString(),
                    q.value(6).toString(),
                    q.value(7).toString(),
                    QJsonDocument::fromJson(q.value(8).toString().toUtf8()).object(),
                    QJsonDocument::fromJson(q.value(9).toString().toUtf8()).object()};
            for (const QJsonObject* row : {&e.before, &e.after}) {
                if (const qint64 id = idOf(row->value(u"i_id")); id && e.source == u"oper")
                    products.insert(id);
                if (const qint64 id = idOf(row->value(u"vid")); id)
                    kinds.insert(id);
            }
            entries.append(std::move(e));
        }
    }
    // The ids by their current names, one statement per catalogue.
    QHash<qint64, QString> productNames, kindNames;
    const auto read = [&cn](const QSet<qint64>& ids, const QString& statement, QHash<qint64, QString>& into) {
        if (ids.isEmpty())
            return;
        db::Result q = db::execStatement(cn, statement);
        while (q.next())
            into.insert(q.value(0).toLongLong(), q.value(1).toString().trimmed());
    };
    read(products, sql::productNamesOf(QList<qint64>(products.begin(), products.end())), productNames);
    read(kinds, sql::kindNamesOf(QList<qint64>(kinds.begin(), kinds.end())), kindNames);

    const QLocale locale;
    const auto text = [&](const QJsonValue& v, Names names) -> QString {
        if (v.isNull() || v.isUndefined())
            return QStringLiteral("—");
        switch (names) {
        case Names::Product:
            return productNames.value(idOf(v), QString::number(idOf(v)));
        case Names::Kind:
            return kindNames.value(idOf(v), QString::number(idOf(v)));
        case Names::Made:
            return idOf(v) == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
        case Names::None:
            break;
        }
        return v.isDouble() ? locale.toString(v.toDouble(), 'g', 15) : v.toVariant().toString();
    };
    for (const Entry& e : entries) {
        const int r = List->rowCount();
        List->insertRow(r);
        const auto put = [&](int c, const QString& value, bool bold) {
            auto* item = new QTableWidgetItem(value);
            if (bold) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            List->setItem(r, c, item);
        };
        put(0, e.at.toString(format::kDateTimeFormat), false);
        put(1, actionText(e.source, e.action), false);
        int c = kLeading;
        for (const Field& f : kFields) {
            const int column = c++;
            if (e.source != QLatin1String(f.source)) {
                put(column, {}, false);
                continue;
            }
            const QString key = QString::fromLatin1(f.column);
            const QJsonValue before = e.before.value(key), after = e.after.value(key);
            if (e.action == u"U" && before != after)
                put(column, text(before, f.names) + QStringLiteral(" → ") + text(after, f.names), true);
            else
                put(column, text(e.action == u"D" ? before : after, f.names), false);
        }
        // What the program claimed, and beside it what the server saw (the login's group, its address).
        const auto claimed = [](const QString& said, const QString& seen) {
            return seen.isEmpty() ? said : said + QStringLiteral(" (") + seen + u')';
        };
        put(c++, e.login, false);
        put(c++, claimed(e.role, e.group), false);
        put(c++, claimed(e.host, e.address), false);
    }
    List->resizeColumnsToContents();
    if (List->rowCount() > 0)
        List->setCurrentCell(0, 0);
    List->setFocus(Qt::OtherFocusReason);
}
