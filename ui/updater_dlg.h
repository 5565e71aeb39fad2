// The main dialog: choose the port and the firmware file, start the update and watch its state
// texts and progress; read the unit's version; open the about box. It owns the one CComPort
// record, on which the update worker runs.
#pragma once

#include "link/comport.h"
#include "link/port_list.h"
#include "ui/notification_queue.h"
#include "ui/port_combo_box.h"
#include "ui/user_prompts.h"
#include "update/update_observer.h"

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CUpdaterDlg : public QDialog, public IUpdateObserver {
    Q_OBJECT
  public:
    using PortLister = std::function<std::vector<SerialPortEntry>()>;

    explicit CUpdaterDlg(std::shared_ptr<IUserPrompts> prompts = std::make_shared<QtUserPrompts>(),
                         PortLister listPorts = ListSerialPorts, QWidget* parent = nullptr);
    // Stops a running update and waits for its worker, then closes the port.
    ~CUpdaterDlg() override;

    // Called by the update worker on its own thread; the texts and percentages reach
    // OnUpdateStatus and OnUpdateProgress on the GUI thread, in the order posted.
    void PostUpdateStatus(std::string text) override;
    void PostUpdateProgress(int percent) override;

    // The handlers of the dialog's controls, as a user's action triggers them.
    void OnCbnSelchangePort();
    void OnBnClickedOpenFile();
    void OnBnClickedStartUpdate();
    void OnBnClickedReadVersion();
    void OnUpdateStatus(const QString& text);
    void OnUpdateProgress(int percent);
    // Opens the about box for its system command; false for every other command, which the
    // window system handles itself.
    bool OnSysCommand(std::uintptr_t commandId);

    // Exit, Esc and the close box all end here. During an update the user is asked first; a
    // confirmed close stops the session after its current step and waits for the worker while
    // the window keeps responding.
    void done(int result) override;

    // The record of the port and the update job; the worker borrows it while an update runs.
    CComPort m_port;

  signals:
    // Every text the state field shows, in turn.
    void stateTextChanged(const QString& text);

  protected:
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

  private:
    Q_INVOKABLE void DeliverNextNotification();
    void PlaceControls();
    void OnInitDialog();
    void OnDestroy();
    void OnPortTextEntered();
    void OnPortListAboutToShow();
    void OnBnClickedInfo();
    void FillPortList();
    void SelectPort(const QString& name);
    void ApplyChoicesWhenIdle();
    bool RefuseWhileRunning();
    void SetStateText(const QString& text);
    void CloseWhenWorkerEnded();
    void CloseNow(int result);

    std::shared_ptr<IUserPrompts> m_prompts;
    PortLister m_listPorts;
    NotificationQueue m_notifications;

    QIcon m_hIcon;
    QString m_strFilePath; // the firmware file last chosen
    QString m_strPortName; // the port entry last chosen
    std::string m_chosenPortPath;

    // Controls in template order, which is also the tab order.
    QPushButton m_btnExit;
    PortComboBox m_cbPort;
    QLabel m_lblChoosePort;
    QLabel m_lblChooseFile;
    QPushButton m_btnOpenFile;
    QLabel m_lblStartUpdate;
    QProgressBar m_progress;
    QLabel m_lblProgress;
    QLabel m_lblState;
    QLabel m_stState;
    QPushButton m_btnStartUpdate;
    QLabel m_stFile;
    QPushButton m_btnReadVersion;
    QPushButton m_btnInfo;
    int m_stateFieldHeight = 0; // the state field's height for one line of text

    // Set while a confirmed close waits for the worker to end; holds the dialog's result.
    std::optional<int> m_pendingClose;
    QTimer m_closePoll;
};
