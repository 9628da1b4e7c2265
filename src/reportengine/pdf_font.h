// One face of the document as the PDF writer draws and embeds it: its texts shaped as the painter shapes them, and
// the font's objects with the glyphs shown.
#pragma once

#include "reportengine/layout.h"

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

class QFont;
struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;
struct hb_buffer_t;

namespace reportengine::pdf {

class PdfFile;

// Thrown by EmbeddedFont::load for a face the writer cannot embed: the document then goes through the painter.
struct UnsupportedFont {};

// One face of the document, embedded as a Type0 font with Identity-H encoding: the content streams show glyph
// ids, the font file keeps only the glyphs shown (ids unchanged), and a ToUnicode map gives the text back.
class EmbeddedFont {
public:
    // The face as resource F<index>. Throws UnsupportedFont when it has no TrueType outlines or only imitates the
    // bold or italic asked for.
    static std::unique_ptr<EmbeddedFont> load(const QFont& font, int index);
    ~EmbeddedFont();
    EmbeddedFont(const EmbeddedFont&) = delete;
    EmbeddedFont& operator=(const EmbeddedFont&) = delete;

    const QByteArray& resource() const { return resource_; }
    // Ascent and descent in points for a size in points.
    double ascent(double size) const { return ascent_ * size / unitsPerEm_; }
    double descent(double size) const { return descent_ * size / unitsPerEm_; }
    double width(long long units, double size) const { return double(units) * size / unitsPerEm_; }

    // Takes the glyphs another copy of the same face used (a copy shapes the pages of another thread).
    void takeUsed(const EmbeddedFont& other);

    // Shapes the text with HarfBuzz, as the painter's text layout does, and gives its advance in font units, or -1
    // when the writer cannot draw it as the painter does: characters that reorder, join, combine, take a fallback
    // font or draw nothing (right-to-left scripts, combining marks, format and control characters such as a soft
    // hyphen or a tab, a character the face has no glyph for), or a shaping that is not one glyph per character
    // in order. Such a text is for the painter. key: the text object the item shares with other items that print
    // the same text; the shaping is kept under it. A text of its own (a sum) is shaped each time: kept, a year of
    // them would only be thrown away again.
    long long shape(const QString& text, const PlacedItem::Text* key = nullptr);

    // Appends the shaped text's showing operator: the glyph ids as two-byte codes in a literal string (half
    // the bytes of hex), with the kerning between pieces.
    void show(std::string& out) const;

    // The font's objects, the Type0 font under the given number and the rest under new ones.
    void writeObjects(int type0, PdfFile& file) const;

    // For tests: numbers shaped by HarfBuzz as every other text (false) or from the face's own glyphs and advances
    // where HarfBuzz was found to shape them one for one (true, the default).
    static void setNumbersWithoutShaping(bool on);

private:
    EmbeddedFont() = default;

    struct Shaped {
        std::vector<quint16> glyphs;
        std::vector<std::pair<size_t, int>> kerns;
        long long advance = 0;
        mutable std::string shown; // a kept text's showing operator, made the first time it is shown
    };
    void showInto(const Shaped& shaped, std::string& out) const;

    // HarfBuzz reads the face's tables through this.
    static hb_blob_t* table(hb_face_t*, quint32 tag, void* self);
    // Shapes the characters into hbBuffer_; the glyph count.
    unsigned shapeBuffer(const QChar* s, qsizetype n);
    // Whether HarfBuzz shapes the characters of numbers one for one, each glyph at its own advance, alone, in every
    // pair and in longer numbers: then a number is drawn from plainGlyph_ without shaping (a year's report prints
    // a hundred thousand sums, each its own text).
    void checkPlainNumbers();
    long long shaped(const QString& text, const PlacedItem::Text* key, long long advance);
    bool plain(char16_t c);
    void markUsed(const QString& text);
    QByteArray subsetTag() const;
    QByteArray toUnicodeMap() const;

    QRawFont raw_;
    int index_ = 0;
    QByteArray resource_;
    QByteArray name_;
    int unitsPerEm_ = 1000;
    bool longLoca_ = false;
    bool italic_ = false;
    double ascent_ = 0, descent_ = 0;
    std::array<int, 4> bbox_{};
    int capHeight_ = 0;
    double italicAngle_ = 0;
    std::vector<quint16> advance_;   // per glyph, font units
    std::vector<bool> used_;         // per glyph
    std::vector<char32_t> unicode_;  // per glyph: the character it was first shown for
    std::vector<qint8> plain_ = std::vector<qint8>(0x10000, -1); // per BMP character: 1 plain, 0 not, -1 unknown
    std::map<quint32, QByteArray> tables_;
    std::array<quint16, 128> plainGlyph_{}; // by character: a character of numbers' glyph, 0 for the others
    std::array<std::array<bool, 16>, 16> plainPair_{}; // two characters of numbers (numberIndex) shaped one for one
    bool plainNumbers_ = false;
    static int numberIndex(char16_t c);
    bool plainNumber(const QString& text) const;
    hb_face_t* hbFace_ = nullptr;
    hb_font_t* hbFont_ = nullptr;
    hb_buffer_t* hbBuffer_ = nullptr;
    static constexpr size_t kShapedKept = 8192;
    // Names, kinds and flags repeat on every page: their shaping is kept, each entry holding its text.
    struct Kept {
        QExplicitlySharedDataPointer<const PlacedItem::Text> text;
        Shaped shaped;
    };
    std::unordered_map<const PlacedItem::Text*, Kept> shaped_;
    Shaped last_;                   // the text shaped last, when it was not kept from before
    const Shaped* shown_ = &last_;  // the text shaped last: last_ or the one kept
};

} // namespace reportengine::pdf
