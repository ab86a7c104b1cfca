// The card views in their MDI windows: a form larger than its window scrolls, so its last
// control can be brought into view in a 1366x768 frame.
#include "views_fixture.h"

#include "app/frame_commands.h"
#include "views/app_instance_install_view.h"
#include "views/applet_management_view.h"
#include "views/gp_card_info_view.h"
#include "views/icc_reader_res_setting_view.h"
#include "views/privilege_panels.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Opens four card views in a maximised main frame and checks that the last control of each can be
// scrolled fully into sight. Each table row supplies a test name, a window title and a function
// that opens the view and hands back that control. The test finds the MDI child by its title,
// takes the scroll area inside it and compares form and control with the viewport. Events are
// processed between the steps because window and layout geometry settle only when the event loop
// runs.
struct ScrollCase
{
    const char *name;
    const char *title;
    std::function<QWidget *(CMainFrame *)> open; // opens the view, gives its last control
};

void PrintTo(const ScrollCase &c, std::ostream *os)
{
    *os << c.name;
}

class CardViewScrollTest : public FrameViewsTest, public ::testing::WithParamInterface<ScrollCase>
{
};

TEST_P(CardViewScrollTest, TheLastControlCanBeScrolledIntoView)
{
    const ScrollCase &c = GetParam();
    m_frame->showMaximized();
    ASSERT_TRUE(WaitFor([&] { return m_frame->isMaximized(); }));
    QCoreApplication::processEvents();
    // The scrolling result depends on the space available, so a different frame size ends the test
    // instead of letting it pass in a larger window.
    ASSERT_EQ(m_frame->frameGeometry().size(), QSize(1366, 768));
    QWidget *last = c.open(m_frame);
    ASSERT_NE(last, nullptr);
    QMdiSubWindow *child = m_frame->FindChildByTitle(QString::fromLatin1(c.title));
    ASSERT_NE(child, nullptr);
    // Its tab carries the icon of the command that opens it.
    EXPECT_EQ(child->windowIcon().cacheKey(),
              CardViewIcon(QString::fromLatin1(c.title)).cacheKey());
    // Two null icons would also have equal cache keys, so the icon must be shown to exist as well.
    EXPECT_FALSE(child->windowIcon().isNull());
    auto *scroll = qobject_cast<QScrollArea *>(child->widget());
    ASSERT_NE(scroll, nullptr);
    QCoreApplication::processEvents();
    // The form keeps its own size instead of being squeezed into the window.
    QWidget *form = scroll->widget();
    EXPECT_GE(form->height(), form->minimumSizeHint().height());
    EXPECT_GE(form->width(), form->minimumSizeHint().width());

    scroll->ensureWidgetVisible(last);
    QCoreApplication::processEvents();
    // The control's rectangle in viewport coordinates. A control 30 pixels high at y 640 would
    // fail in a viewport 650 high, because partial visibility is not enough.
    const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
        << "control at " << shown.y() << ", viewport height " << scroll->viewport()->height();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardViewScrollTest,
    ::testing::Values(ScrollCase{"ReaderTestingZone", "Icc Reader Setting",
                                 [](CMainFrame *frame) -> QWidget * {
                                     auto *view = views::OpenReaderSettingView(frame);
                                     // A view that did not open gives nullptr, which the test's
                                     // assertion reports instead of crashing here.
                                     return view ? view->SendButton() : nullptr;
                                 }},
                      ScrollCase{"CardInformationLifeCycle", "GP Card Information",
                                 [](CMainFrame *frame) -> QWidget * {
                                     auto *view = views::OpenCardInfoView(frame);
                                     return view ? view->SetNewStateButton() : nullptr;
                                 }},
                      ScrollCase{"InstallPersonalization", "Install Management",
                                 [](CMainFrame *frame) -> QWidget * {
                                     auto *view = views::OpenInstallView(frame);
                                     return view ? view->PersonalizationAid().length : nullptr;
                                 }},
                      ScrollCase{"ContentPrivilegeLamps", "Card Content Management",
                                 [](CMainFrame *frame) -> QWidget * {
                                     auto *view = views::OpenCardContentView(frame);
                                     return view ? view->StatusGroup().lamps->Lamp(15) : nullptr;
                                 }}),
    [](const auto &tp) { return std::string(tp.param.name); });

} // namespace
