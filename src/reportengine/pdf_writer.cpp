#include "reportengine/pdf_writer.h"

#include "reportengine/pdf_font.h"
#include "reportengine/pdf_objects.h"
#include "reportengine/pdf_page_writer.h"

#include <QPageLayout>
#include <QScopeGuard>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace reportengine {

namespace {

using pdf::EmbeddedFont;
using pdf::FontNumbers;
using pdf::num;
using pdf::PageWriter;
using pdf::PdfFile;
using pdf::textString;

// Writes the pages' compressed content streams and page objects on a thread of its own while the next pages are
// drawn. Only a few pages wait at a time, so memory stays flat however many pages there are. The file is the
// sink's alone until close().
class PageSink {
public:
    PageSink(PdfFile& file, QByteArray pageHead)
        : file_(file)
        , pageHead_(std::move(pageHead))
        , thread_([this] { run(); })
    {
    }
    ~PageSink() { close(); }
    PageSink(const PageSink&) = delete;
    PageSink& operator=(const PageSink&) = delete;

    void add(QByteArray compressed)
    {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [this] { return queue_.size() < kWaiting; });
        queue_.push_back(std::move(compressed));
        notEmpty_.notify_one();
    }

    // Waits until every page is written; gives the page objects in order.
    const std::vector<int>& close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        notEmpty_.notify_one();
        if (thread_.joinable())
            thread_.join();
        return kids_;
    }

private:
    static constexpr size_t kWaiting = 4;

    void run()
    {
        for (;;) {
            QByteArray compressed;
            {
                std::unique_lock lock(mutex_);
                notEmpty_.wait(lock, [this] { return closed_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                compressed = std::move(queue_.front());
                queue_.pop_front();
            }
            notFull_.notify_one();
            const int stream = file_.newObject(), page = file_.newObject();
            file_.stream(stream, compressed);
            file_.object(page, pageHead_ + QByteArray::number(stream) + " 0 R >>");
            kids_.push_back(page);
        }
    }

    PdfFile& file_;
    const QByteArray pageHead_;
    std::vector<int> kids_;
    std::mutex mutex_;
    std::condition_variable notEmpty_, notFull_;
    std::deque<QByteArray> queue_;
    bool closed_ = false;
    std::thread thread_; // last: it starts at once
};

// The pages to draw, in order, as the layout finishes them. The drawing threads take them; the thread that lays
// them out puts them in and is never held up by the drawing.
class PageQueue {
public:
    explicit PageQueue(FontNumbers& numbers) : numbers_(numbers) {}
    // False once the drawing has stopped on a failure: no more pages are wanted.
    bool push(const Page& page)
    {
        numbers_.meet(page); // in page order, before either writer can meet its faces
        std::lock_guard lock(mutex_);
        if (stopped_)
            return false;
        pages_.push_back(page);
        ++pushed_;
        changed_.notify_one();
        return true;
    }
    // No more pages; a document without any gets a blank one.
    void close()
    {
        std::lock_guard lock(mutex_);
        if (pushed_ == 0) {
            pages_.push_back(Page());
            ++pushed_;
        }
        closed_ = true;
        changed_.notify_all();
    }
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // The next page and its number from 0; false when there are no more.
    bool take(qsizetype& index, Page& page)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || closed_ || !pages_.empty(); });
        if (stopped_ || pages_.empty())
            return false;
        page = std::move(pages_.front());
        pages_.pop_front();
        index = taken_++;
        return true;
    }

private:
    FontNumbers& numbers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Page> pages_;
    qsizetype pushed_ = 0, taken_ = 0;
    bool closed_ = false, stopped_ = false;
};

// Writes the pages that `produce` puts into the queue, drawn while it goes on producing them. Returns false,
// having written nothing, for a font the writer cannot embed. What `produce` throws is thrown on once the drawing
// has stopped, and nothing is written then either.
bool writeDirect(const Document& doc, const std::function<void(PageQueue&)>& produce, const QString& path)
{
    try {
        PdfFile file(path);
        const int catalog = file.newObject(), pages = file.newObject(), resources = file.newObject(),
                  info = file.newObject();
        const QRectF paper = QPageLayout(doc.pageSize, doc.orientation, QMarginsF()).fullRect(QPageLayout::Point);
        QByteArray mediaBox = "[0 0 ";
        num(mediaBox, paper.width());
        mediaBox += ' ';
        num(mediaBox, paper.height());
        mediaBox += ']';

        // Two threads draw and compress the pages, each taking the next one in turn, and hand them to the sink in
        // their order, so the pages are written in order.
        FontNumbers numbers;
        PageWriter writers[2] = {PageWriter(numbers), PageWriter(numbers)};
        std::vector<int> kids;
        // A face a thread met is read through that thread's own font data, which goes with the thread: the drawing
        // threads stay until their faces are written, and are let go however this ends.
        std::mutex endMutex;
        std::condition_variable endChanged;
        int drawing = 2;
        bool released = false;
        std::vector<std::thread> drawers;
        const auto letGo = qScopeGuard([&] {
            {
                std::lock_guard lock(endMutex);
                released = true;
            }
            endChanged.notify_all();
            for (std::thread& t : drawers)
                t.join();
        });
        {
            PageSink sink(file, "<< /Type /Page /Parent " + QByteArray::number(pages) + " 0 R /MediaBox " + mediaBox +
                                    " /Resources " + QByteArray::number(resources) + " 0 R /Contents ");
            PageQueue queue(numbers);
            std::mutex turnMutex;
            std::condition_variable turnChanged;
            qsizetype turn = 0;   // the page the sink takes next
            bool stopped = false; // a writer failed: the other stops too
            std::exception_ptr failure;
            auto draw = [&](int w) {
                try {
                    qsizetype p = 0;
                    Page page;
                    // libdeflate's fastest level: about half zlib's fastest time, and the pages a tenth smaller.
                    pdf::PageDeflater deflater(1);
                    while (queue.take(p, page)) {
                        const std::string content = writers[w].content(page, paper.height());
                        page = Page();
                        QByteArray compressed = deflater.compress(content.data(), content.size());
                        std::unique_lock lock(turnMutex);
                        turnChanged.wait(lock, [&] { return turn == p || stopped; });
                        if (stopped)
                            return;
                        sink.add(std::move(compressed));
                        ++turn;
                        turnChanged.notify_all();
                    }
                } catch (...) {
                    {
                        std::lock_guard lock(turnMutex);
                        if (!failure)
                            failure = std::current_exception();
                        stopped = true;
                        turnChanged.notify_all();
                    }
                    queue.stop();
                }
                std::unique_lock lock(endMutex);
                --drawing;
                endChanged.notify_all();
                endChanged.wait(lock, [&] { return released; });
            };
            drawers.emplace_back(draw, 0);
            drawers.emplace_back(draw, 1);
            std::exception_ptr produceFailure;
            try {
                produce(queue);
                queue.close();
            } catch (...) {
                produceFailure = std::current_exception();
                queue.stop();
                std::lock_guard lock(turnMutex);
                stopped = true;
                turnChanged.notify_all();
            }
            {
                std::unique_lock lock(endMutex);
                endChanged.wait(lock, [&] { return drawing == 0; });
            }
            kids = sink.close();
            if (failure)
                std::rethrow_exception(failure);
            if (produceFailure)
                std::rethrow_exception(produceFailure);
        }

        // Each face once, with every glyph either writer used.
        std::map<int, EmbeddedFont*> fonts;
        for (const PageWriter& writer : writers)
            for (const auto& [number, font] : writer.fonts()) {
                EmbeddedFont*& kept = fonts[number];
                if (kept)
                    kept->takeUsed(*font);
                else
                    kept = font.get();
            }
        QByteArray fontDict;
        for (const auto& [number, f] : fonts) {
            const int type0 = file.newObject();
            fontDict += " /" + f->resource() + ' ' + QByteArray::number(type0) + " 0 R";
            f->writeObjects(type0, file);
        }
        file.object(resources, "<< /ProcSet [/PDF /Text] /Font <<" + fontDict + " >> >>");
        QByteArray k = "<< /Type /Pages /Count " + QByteArray::number(qulonglong(kids.size())) + " /Kids [";
        for (int id : kids)
            k += QByteArray::number(id) + " 0 R ";
        k += "] >>";
        file.object(pages, k);
        file.object(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
        file.object(info, "<< /Creator (kesta_tabel) /Producer (kesta_tabel)" +
                              (doc.title.isEmpty() ? QByteArray() : " /Title " + textString(doc.title)) + " >>");
        file.finish(catalog, info, path);
        return true;
    } catch (const pdf::UnsupportedFont&) {
        return false; // the unfinished file is discarded with its QSaveFile
    }
}

} // namespace

bool writePdfDirect(const Document& doc, const QString& path)
{
    return writeDirect(
        doc,
        [&doc](PageQueue& queue) {
            for (const Page& page : doc.pages)
                if (!queue.push(page))
                    return;
        },
        path);
}

bool writePdfDirect(LayoutRun& run, const QString& path)
{
    // The pages are handed on as they are finished; the last one once the whole report is placed.
    constexpr int kRowsPerStep = 512;
    return writeDirect(
        run.document(),
        [&run](PageQueue& queue) {
            int handed = 0;
            for (;;) {
                const bool done = run.advance(kRowsPerStep);
                const int finished = run.finishedPages();
                const Document& doc = run.document();
                for (; handed < finished; ++handed)
                    if (!queue.push(doc.pages[handed]))
                        return;
                if (done)
                    return;
            }
        },
        path);
}

} // namespace reportengine
