// A button's label from the toolkit-neutral labels (ui/logic/control_labels.h) as Qt shows it.
#pragma once

#include <QString>

#include <string_view>

inline QString LabelText(std::string_view label) {
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}
