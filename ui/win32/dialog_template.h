// A dialog template (DLGTEMPLATEEX) read from the resources, so that the dialog can be made at
// another font size: the dialog unit rests on the template's font, and a smaller font shrinks
// the whole layout alike, every control keeping its place relative to the others.
#pragma once

#include "base/windows_api.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

class DialogTemplate {
  public:
    // The template as stored in the module; nothing when it is missing or not a DLGTEMPLATEEX
    // with a font.
    static std::optional<DialogTemplate> Load(HINSTANCE module, int id);
    // The same from the template's bytes.
    static std::optional<DialogTemplate> Parse(std::vector<std::byte> bytes);

    DWORD Style() const { return Read<DWORD>(kStyleOffset); }
    DWORD ExtendedStyle() const { return Read<DWORD>(kExtendedStyleOffset); }
    // The dialog's size in dialog units.
    SIZE Extent() const;
    // The lowest bottom edge of any control, in dialog units: the height the dialog needs to
    // show every control.
    int ContentBottom() const { return m_contentBottom; }
    int PointSize() const { return Read<WORD>(m_pointSizeOffset); }
    const std::wstring& FaceName() const { return m_faceName; }

    void SetPointSize(int points);
    // For CreateDialogIndirectParamW and DialogBoxIndirectParamW.
    const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(m_bytes.data()); }

  private:
    static constexpr std::size_t kStyleOffset = 12;
    static constexpr std::size_t kExtendedStyleOffset = 8;

    template <typename T> T Read(std::size_t offset) const {
        T value{};
        std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
        return value;
    }

    // The template's bytes, in DWORD-aligned memory as the dialog manager needs them.
    std::vector<std::byte> m_bytes;
    std::size_t m_pointSizeOffset = 0;
    std::wstring m_faceName;
    int m_contentBottom = 0;
};
