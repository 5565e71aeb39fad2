// The update's progress bar: a QProgressBar that fills in the colour of an ended session's outcome,
// and whose painting stays inside its own rectangle.
//
// Fusion draws a translucent shadow line one pixel above the groove, outside the widget. Clipped
// only by the widget's paint region, the raster engine still cuts that line into one span per
// pixel, and a few hundred spans are handed to worker threads: the first paint of the dialog
// started the thread pool for a line nobody sees. With the painter clipped to the bar the line is
// dropped before it is rasterized; every visible pixel stays the same.
#pragma once

#include "ui/logic/updater_view.h"

#include <QProgressBar>

class ProgressBar : public QProgressBar {
    Q_OBJECT
  public:
    using QProgressBar::QProgressBar;

    void ShowLook(ProgressLook look);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ProgressLook m_look = ProgressLook::Running;
};
