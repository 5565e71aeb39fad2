// The about box: the program's name and version, its icon, the maker's address, and where the
// history is kept.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

  private:
    QLabel m_icon;
    QLabel m_title;
    QLabel m_legalNotice;
    QPushButton m_ok;
    QLabel m_maker;
    QLabel m_historyLog;
};
