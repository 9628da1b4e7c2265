// Texts as keys of the engine's lookups made once per printed item: the standard library's hash over the UTF-16
// units. Qt's own string hash falls back to SipHash where Qt was built without the AES instructions, and that
// alone cost a year's report a fifth of its layout and PDF time.
#pragma once

#include <QString>

#include <functional>
#include <string_view>

namespace reportengine {

struct TextHash {
    size_t operator()(const QString& s) const noexcept
    {
        return std::hash<std::u16string_view>{}(
            std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())));
    }
};

} // namespace reportengine
