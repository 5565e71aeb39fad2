// Checks of the main dialog's arrangement, shared by the tests at the default scale and on small
// screens: which controls show, and whether they keep clear of each other and of the window's
// edges.
#pragma once

#include "ui/qt/updater_dlg.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

// The page the dialog's controls sit on.
inline QWidget* ContentPage(CUpdaterDlg& dialog) {
    return dialog.findChild<QWidget*>(QStringLiteral("content"));
}

inline QList<QWidget*> ShownControls(CUpdaterDlg& dialog) {
    QList<QWidget*> controls;
    for (QWidget* child : ContentPage(dialog)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisibleTo(&dialog)) {
            controls << child;
        }
    }
    return controls;
}

inline QString Describe(const QWidget* control) {
    const auto* label = qobject_cast<const QLabel*>(control);
    return label != nullptr && control->objectName().isEmpty() ? label->text()
                                                               : control->objectName();
}

// What is wrong with the arrangement of the shown controls on their page: one that leaves the
// page, or two that overlap. Empty when nothing is.
inline QString ArrangementFault(CUpdaterDlg& dialog) {
    const QRect page = ContentPage(dialog)->rect();
    const QList<QWidget*> controls = ShownControls(dialog);
    for (int i = 0; i < controls.size(); ++i) {
        if (!page.contains(controls[i]->geometry())) {
            return Describe(controls[i]) + QStringLiteral(" leaves the page");
        }
        for (int j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->geometry().intersects(controls[j]->geometry())) {
                return Describe(controls[i]) + QLatin1Char('/') + Describe(controls[j]);
            }
        }
    }
    return {};
}
