#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QEventLoop;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class TJvDotNetButton;
class TJvGradientProgressBar;
class TJvSpinEdit;
class TScraper;

// The program's one window: the phone list, the results and the log, and
// the buttons that drive a run of the lookup worker.
class TMainForm : public QWidget
{
    Q_OBJECT
public:
    // Builds the controls and the Result columns (the form's creation).
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    TJvGradientProgressBar* ProgressBar;
    QLabel* Label2;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    QGroupBox* RadioGroup1;
    QPlainTextEdit* LogsMemo;
    TJvDotNetButton* StartButton;
    TJvDotNetButton* StopButton;
    TJvDotNetButton* PauseButton;
    QPlainTextEdit* PhonesMemo;
    QPlainTextEdit* ResultsMemo;
    TJvDotNetButton* ExcelButton;
    QRadioButton* UseNoProxyRadioButton;
    QRadioButton* UseProxyRadioButton;
    TJvSpinEdit* IntervalSpinEdit;

    // The Result columns, handed to each run in the order Data_OrigPhone,
    // Data_RegionA1, Data_RegionA2, Data_RegionB1, Data_RegionB2.
    QStringList ResultLists[5];
    // The worker of the run under way; a run is active while it is set.
    TScraper* CurrentScraper = nullptr;

    void FormShow();
    void PhonesMemoClick();
    void ResultsMemoClick();
    void StartButtonClick();
    void PauseButtonClick();
    void StopButtonClick();
    void ExcelButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void SetTabOrder();
    void ConnectHandlers();
    void EndNotice();
    void StopRunBeforeClosing();

    QButtonGroup* FConnectionChoice;
    bool FShownOnce = false;
    QEventLoop* FClosingWait = nullptr;
};
