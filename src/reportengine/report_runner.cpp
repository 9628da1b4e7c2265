#include "reportengine/report_runner.h"

#include "db/row_stream.h"
#include "db/session.h"
#include "ui/messages.h"

#include <QApplication>
#include <QScopeGuard>

#include <optional>

namespace reportengine {

ReportRunner::ReportRunner(PrintedReport report, const QString& connectionName)
    : report_(std::move(report))
    , layout_(report_.layout())
    , query_(std::make_unique<db::Dataset>(connectionName, report_.queryName))
{
    query_->setSqlLines(report_.statement);
    query_->setFieldDefs(report_.fields);
}

ReportRunner::~ReportRunner() = default;

void ReportRunner::setTitle(const QString& runPart)
{
    layout_.setText(report_.titleItem, report_.title + runPart);
}

void ReportRunner::open()
{
    ui::WaitCursor wait;
    query_->close();
    query_->open();
}

void ReportRunner::close()
{
    query_->close();
}

QString ReportRunner::title() const
{
    const Item* caption = layout_.item(report_.titleItem);
    return caption ? caption->text() : QString();
}

QString ReportRunner::documentTitle() const
{
    return (report_.documentTitle + title()).simplified();
}

Document ReportRunner::prepare() const
{
    Document doc = reportengine::layout(layout_, DatasetSource(*query_));
    doc.sourceNote = db::standbyNote(query_->connectionName());
    doc.title = documentTitle();
    return doc;
}

// The rows to lay out: the open query's, or, when it is closed, the statement's as they come from the server (a year's
// report begins on its first rows while the rest are on their way).
struct ReportRunner::Rows {
    std::unique_ptr<db::RowStream> stream;
    std::optional<StreamSource> streamed;
    std::optional<DatasetSource> opened;
    const DataSource& source() const
    {
        if (streamed)
            return *streamed;
        return *opened;
    }
};

std::unique_ptr<ReportRunner::Rows> ReportRunner::rows()
{
    auto rows = std::make_unique<Rows>();
    if (query_->isOpen()) {
        rows->opened.emplace(*query_);
    } else {
        rows->stream = query_->stream();
        rows->streamed.emplace(*rows->stream);
    }
    return rows;
}

void ReportRunner::preview()
{
    const auto closing = qScopeGuard([this] { query_->close(); });
    // Laid out while the preview shows: a year's report has its first page on the screen at once, not after every
    // page is placed.
    std::unique_ptr<Rows> rows;
    std::optional<LayoutRun> run;
    {
        ui::WaitCursor wait;
        // Asked first: the connection is the rows' alone until the last has come.
        const QString note = db::standbyNote(query_->connectionName());
        rows = this->rows();
        run.emplace(layout_, rows->source());
        run->document().sourceNote = note;
    }
    run->document().title = documentTitle();
    reportengine::preview(*run, report_.zoom, QApplication::activeWindow());
}

int ReportRunner::writePdf(const QString& path)
{
    const auto closing = qScopeGuard([this] { query_->close(); });
    const QString note = db::standbyNote(query_->connectionName()); // before the rows hold the connection
    const std::unique_ptr<Rows> rows = this->rows();
    LayoutRun run(layout_, rows->source());
    run.document().sourceNote = note;
    run.document().title = documentTitle();
    reportengine::writePdf(run, path);
    return rows->source().rowCount();
}

} // namespace reportengine
