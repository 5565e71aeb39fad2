#include "ui/qt/app_icon.h"

#include <QString>

QIcon ApplicationIcon() {
    // The resources live in a static library: register them explicitly, or the linker may drop
    // them as unreferenced.
    static const bool kRegistered = [] {
        Q_INIT_RESOURCE(updater);
        return true;
    }();
    static_cast<void>(kRegistered);
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256}) {
        icon.addFile(QStringLiteral(":/icons/updater-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}
