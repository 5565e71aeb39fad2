/*
 * Walks the bytes of an extended dialog template once and keeps what a change of font size needs.
 * Load copies the resource and hands it to Parse, which steps a TemplateReader through header,
 * font and controls, noting the point size's offset, the face name and the lowest control edge.
 * The fields have variable lengths, so they must be read strictly in order. Afterwards
 * SetPointSize patches the copy in place.
 */
#include "ui/win32/dialog_template.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr WORD kExtendedVersion = 1;
constexpr WORD kExtendedSignature = 0xFFFF;
constexpr WORD kOrdinalMark = 0xFFFF;

// Reads a DLGTEMPLATEEX field by field; every read checks the bounds, so a damaged template
// ends the walk rather than reading past its end.
class TemplateReader {
  public:
    explicit TemplateReader(const std::vector<std::byte>& bytes) : m_bytes(bytes) {}

    std::size_t Offset() const { return m_offset; }
    bool Failed() const { return m_failed; }

    template <typename T> T Take() {
        T value{};
        // A failed read returns zero and leaves the offset alone; the zero also ends the string
        // loops, while the flag stays set for Parse to check at the end.
        if (m_offset + sizeof(T) > m_bytes.size()) {
            m_failed = true;
            return value;
        }
        std::memcpy(&value, m_bytes.data() + m_offset, sizeof(T));
        m_offset += sizeof(T);
        return value;
    }
    void Skip(std::size_t count) {
        m_offset += count;
        m_failed = m_failed || m_offset > m_bytes.size();
    }
    // A zero-ended UTF-16 string.
    std::wstring TakeString() {
        std::wstring text;
        for (WORD unit = Take<WORD>(); unit != 0 && !m_failed; unit = Take<WORD>()) {
            text.push_back(static_cast<wchar_t>(unit));
        }
        return text;
    }
    // A menu, class or title field: nothing, an ordinal or a string.
    void SkipNameOrOrdinal() {
        // The first WORD decides: 0 is an empty field of one WORD, 0xFFFF is followed by a single
        // ordinal, and any other value is already the first character of a zero-ended string.
        const WORD first = Take<WORD>();
        if (first == kOrdinalMark) {
            Take<WORD>();
        } else if (first != 0) {
            while (!m_failed && Take<WORD>() != 0) {
            }
        }
    }
    // Rounds the offset up to a multiple: with 4 bytes, 50 becomes 52 and 52 stays.
    void AlignTo(std::size_t bytes) { m_offset = (m_offset + bytes - 1) / bytes * bytes; }

  private:
    const std::vector<std::byte>& m_bytes;
    std::size_t m_offset = 0;
    bool m_failed = false;
};

} // namespace

std::optional<DialogTemplate> DialogTemplate::Load(HINSTANCE module, int id) {
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (found == nullptr) {
        return std::nullopt;
    }
    const HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return std::nullopt;
    }
    const auto* first = static_cast<const std::byte*>(data);
    // The copy is needed because SetPointSize writes into the bytes, and resource memory is not
    // meant to be written.
    return Parse(std::vector<std::byte>(first, first + SizeofResource(module, found)));
}

std::optional<DialogTemplate> DialogTemplate::Parse(std::vector<std::byte> bytes) {
    DialogTemplate dialog;
    dialog.m_bytes = std::move(bytes);
    // The reader refers to the dialog's own vector, so the bytes have to be moved there first.
    TemplateReader reader(dialog.m_bytes);
    if (reader.Take<WORD>() != kExtendedVersion || reader.Take<WORD>() != kExtendedSignature) {
        return std::nullopt;
    }
    reader.Skip(3 * sizeof(DWORD)); // help id, extended style, style
    if ((dialog.Style() & (DS_SETFONT | DS_SHELLFONT)) == 0) {
        return std::nullopt;
    }
    const WORD controls = reader.Take<WORD>();
    reader.Skip(4 * sizeof(short)); // x, y, cx, cy
    reader.SkipNameOrOrdinal();     // menu
    reader.SkipNameOrOrdinal();     // class
    reader.TakeString();            // title
    // The offset depends on the menu, class and title before it: when all three are empty they
    // take 6 bytes after the 26 of the fixed header, giving 32.
    dialog.m_pointSizeOffset = reader.Offset();
    reader.Skip(sizeof(WORD) + sizeof(WORD) + 2); // point size, weight, italic, character set
    dialog.m_faceName = reader.TakeString();
    for (WORD control = 0; control < controls && !reader.Failed(); ++control) {
        // Each control record starts on a DWORD boundary, whatever length the strings or creation
        // data before it had.
        reader.AlignTo(sizeof(DWORD));
        reader.Skip(3 * sizeof(DWORD)); // help id, extended style, style
        reader.Take<short>();           // x
        const short y = reader.Take<short>();
        reader.Take<short>(); // cx
        const short cy = reader.Take<short>();
        reader.Take<DWORD>(); // id
        reader.SkipNameOrOrdinal();
        reader.SkipNameOrOrdinal();
        reader.Skip(reader.Take<WORD>()); // creation data
        dialog.m_contentBottom = std::max(dialog.m_contentBottom, y + cy);
    }
    if (reader.Failed()) {
        return std::nullopt;
    }
    return dialog;
}

SIZE DialogTemplate::Extent() const {
    // The width follows version and signature (4 bytes), three DWORDs (12), the control count (2)
    // and x and y (4): 22 in all.
    constexpr std::size_t kWidthOffset = 22;
    return {Read<short>(kWidthOffset), Read<short>(kWidthOffset + sizeof(short))};
}

// Overwrites one WORD, so no other field moves and the stored offset stays valid.
void DialogTemplate::SetPointSize(int points) {
    const auto size = static_cast<WORD>(points);
    std::memcpy(m_bytes.data() + m_pointSizeOffset, &size, sizeof(size));
}
