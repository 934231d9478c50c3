/*
 * Builds the program's window. Each control is placed at a designed rectangle in an anchor layout,
 * chained into one tab order and wired to its handler. On the first show the window centres itself
 * on its screen and logs a greeting. Event filters on the two memos' viewports make a left click
 * select the whole memo. The Excel button passes the result lists to ExportResults, and the
 * destructor stops any run still under way.
 */
#include "main/uMain.h"

#include "main/ResultsExport.h"
#include "platform/Anchors.h"
#include "platform/Fonts.h"
#include "platform/TJvDotNetButton.h"
#include "platform/TJvGradientProgressBar.h"
#include "platform/TJvSpinEdit.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>

namespace {
// All designed rectangles assume this client size, and the layout measures growth against it. A
// window 100 pixels wider moves ExcelButton, anchored right, from x 773 to 873.
constexpr QSize DesignClientSize(889, 641);
constexpr int FontPixels = 11;
// Used by the START and Excel buttons; the other buttons use FontPixels.
constexpr int BigButtonFontPixels = 19;

QLabel* NewLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    // Top alignment keeps the caption at its designed top when AutoSized makes the rectangle
    // taller.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPlainTextEdit* NewMemo(const QString& text, QWidget* parent)
{
    auto* memo = new QPlainTextEdit(text, parent);
    // No wrapping, so each phone or result stays on one line.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab walks the window's tab order, as in the views of the original
    // design, instead of typing a tab character.
    memo->setTabChangesFocus(true);
    return memo;
}

TJvDotNetButton* NewButton(const QString& caption, int fontPixels, QWidget* parent)
{
    auto* button = new TJvDotNetButton(caption, parent);
    button->setFont(WindowFont(fontPixels));
    return button;
}

// Labels size themselves to their caption, as they did where the window was
// designed: a wrapping label keeps its width and grows in height, any other
// grows in width, so a wider stand-in typeface never cuts a caption off.
QRect AutoSized(const QLabel* label, QRect rect)
{
    // The size only grows: a wrapping Label4 designed 88 by 26 that needs 39 pixels at width 88
    // becomes 88 by 39, while a caption that already fits keeps its designed rectangle.
    if (label->wordWrap())
        rect.setHeight(qMax(rect.height(), label->heightForWidth(rect.width())));
    else
        rect.setSize(rect.size().expandedTo(label->sizeHint()));
    return rect;
}

bool IsLeftButton(QEvent* event)
{
    // Only mouse press and release events may come here, since the cast assumes a QMouseEvent.
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}
} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kalvitra"));
    // The window font is set before the controls are made, so the labels inherit it before
    // AutoSized reads their size hints.
    setFont(WindowFont(FontPixels));
    resize(DesignClientSize);
    CreateControls();
    // Needs every control created; CreateControls must run first.
    SetTabOrder();
    ConnectHandlers();
    PhonesMemo->setFocus();
}

TMainForm::~TMainForm()
{
    // Keeps any worker from reaching controls that are about to be destroyed. Without a run it
    // returns at once.
    StopRunBeforeClosing();
}

void TMainForm::CreateControls()
{
    // Installed as the window's layout. Each place call names the control, sizes a label to its
    // caption and adds the control with its anchors, left and top by default.
    auto* layout = new TAnchorLayout(this, DesignClientSize);
    const auto place = [layout](QWidget* control, const char* name, QRect rect,
                                TAnchors anchors = akLeft | akTop) {
        control->setObjectName(QLatin1String(name));
        if (const auto* label = qobject_cast<QLabel*>(control))
            rect = AutoSized(label, rect);
        layout->AddControl(control, rect, anchors);
    };

    ProgressBar = new TJvGradientProgressBar(this);
    // Aligned to the bottom edge over the full width.
    place(ProgressBar, "ProgressBar", {0, 624, 889, 17}, akLeft | akRight | akBottom);
    Label2 = NewLabel(QStringLiteral("Логи"), this);
    place(Label2, "Label2", {8, 481, 24, 13});
    Label1 = NewLabel(QStringLiteral("Список телефонов"), this);
    place(Label1, "Label1", {8, 8, 95, 13});
    Label3 = NewLabel(QStringLiteral("Результаты"), this);
    place(Label3, "Label3", {214, 8, 61, 13});
    Label4 = NewLabel(QStringLiteral("Интервал между запросами, с:"), this);
    Label4->setWordWrap(true);
    place(Label4, "Label4", {611, 444, 88, 26}, akLeft | akBottom);
    // Made before the radio buttons, so those later siblings are drawn over the frame.
    RadioGroup1 = new QGroupBox(QStringLiteral("Подключение к сайту"), this);
    place(RadioGroup1, "RadioGroup1", {400, 427, 205, 67}, akLeft | akBottom);
    LogsMemo = NewMemo({}, this);
    place(LogsMemo, "LogsMemo", {8, 500, 874, 125}, akLeft | akRight | akBottom);
    StartButton = NewButton(QStringLiteral("СТАРТ"), BigButtonFontPixels, this);
    place(StartButton, "StartButton", {8, 427, 200, 37}, akLeft | akBottom);
    StopButton = NewButton(QStringLiteral("стоп"), FontPixels, this);
    place(StopButton, "StopButton", {306, 439, 75, 25}, akLeft | akBottom);
    PauseButton = NewButton(QStringLiteral("пауза"), FontPixels, this);
    place(PauseButton, "PauseButton", {225, 439, 75, 25}, akLeft | akBottom);
    // Starts with sample numbers in the accepted formats.
    PhonesMemo = NewMemo(QStringLiteral("8-912-261-60-07\n(843)273-11-10\n(917)5422042\n"
                                        "495 641-59-59\n+79119240107"),
                         this);
    place(PhonesMemo, "PhonesMemo", {8, 27, 200, 386}, akLeft | akTop | akBottom);
    ResultsMemo = NewMemo({}, this);
    place(ResultsMemo, "ResultsMemo", {214, 27, 668, 386}, akLeft | akTop | akRight | akBottom);
    ExcelButton = NewButton(QStringLiteral("В Excel"), BigButtonFontPixels, this);
    place(ExcelButton, "ExcelButton", {773, 427, 109, 37}, akRight | akBottom);
    UseNoProxyRadioButton = new QRadioButton(QStringLiteral("Без прокси"), this);
    // Without proxy is the default connection choice.
    UseNoProxyRadioButton->setChecked(true);
    place(UseNoProxyRadioButton, "UseNoProxyRadioButton", {408, 469, 97, 17}, akLeft | akBottom);
    UseProxyRadioButton = new QRadioButton(QStringLiteral("Через прокси из файла proxy.txt"), this);
    place(UseProxyRadioButton, "UseProxyRadioButton", {408, 446, 189, 17}, akLeft | akBottom);
    IntervalSpinEdit = new TJvSpinEdit(this);
    place(IntervalSpinEdit, "IntervalSpinEdit", {705, 444, 43, 21}, akLeft | akBottom);

    // The radio buttons lie over the frame but belong to the window, so
    // the frame does not make them exclusive; the group does.
    FConnectionChoice = new QButtonGroup(this);
    FConnectionChoice->addButton(UseProxyRadioButton);
    FConnectionChoice->addButton(UseNoProxyRadioButton);
}

void TMainForm::SetTabOrder()
{
    const QList<QWidget*> order = {PhonesMemo,  StartButton,         ResultsMemo,
                                   ExcelButton, PauseButton,         StopButton,
                                   RadioGroup1, UseProxyRadioButton, UseNoProxyRadioButton,
                                   LogsMemo,    IntervalSpinEdit};
    // Links each neighbour pair, so the eleven controls take ten calls.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TMainForm::ConnectHandlers()
{
    connect(StartButton, &QPushButton::clicked, this, &TMainForm::StartButtonClick);
    connect(PauseButton, &QPushButton::clicked, this, &TMainForm::PauseButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &TMainForm::StopButtonClick);
    connect(ExcelButton, &QPushButton::clicked, this, &TMainForm::ExcelButtonClick);
    // Mouse events reach the memo's viewport, not the editor itself, so the filter is installed
    // there.
    PhonesMemo->viewport()->installEventFilter(this);
    ResultsMemo->viewport()->installEventFilter(this);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes on every show, for example after the window is restored. Centring and the
    // greeting happen only once.
    if (FShownOnce)
        return;
    FShownOnce = true;
    // rect() is local, so its centre is half the window size; subtracting it places the window's
    // centre on the screen's available centre.
    move(screen()->availableGeometry().center() - rect().center());
    FormShow();
}

void TMainForm::FormShow()
{
    LogsMemo->appendPlainText(
        QStringLiteral("Спасибо, что пользуетесь парсером от сервиса Verdania!"));
    LogsMemo->appendPlainText(
        QStringLiteral("Задайте список телефонных номеров и нажмите кнопку <СТАРТ>."));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool phones = watched == PhonesMemo->viewport();
    if (phones || watched == ResultsMemo->viewport()) {
        QPlainTextEdit* memo = phones ? PhonesMemo : ResultsMemo;
        if (event->type() == QEvent::MouseButtonPress && IsLeftButton(event)) {
            // A press inside a selection holds the caret back for a drag and
            // drops the selection on release; without one, release keeps it.
            QTextCursor cursor = memo->textCursor();
            cursor.clearSelection();
            memo->setTextCursor(cursor);
        } else if (event->type() == QEvent::MouseButtonRelease && IsLeftButton(event)) {
            // So every left click ends with the whole memo selected.
            phones ? PhonesMemoClick() : ResultsMemoClick();
        }
    }
    // The base returns false, so the event still reaches the viewport and keeps its normal
    // handling.
    return QWidget::eventFilter(watched, event);
}

void TMainForm::PhonesMemoClick()
{
    PhonesMemo->selectAll();
}

void TMainForm::ResultsMemoClick()
{
    ResultsMemo->selectAll();
}

void TMainForm::ExcelButtonClick()
{
    // Pointers in the window's order; ExportResults maps them to the file's columns.
    const QStringList* const lists[] = {&ResultLists[0], &ResultLists[1], &ResultLists[2],
                                        &ResultLists[3], &ResultLists[4]};
    ExportResults(this, LogsMemo, lists);
}
