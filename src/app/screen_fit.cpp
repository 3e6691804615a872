// The window on the screen it has: the client area scrolls when the screen is smaller than a
// view (small screens, large scale factors), and the tab order of the end-user page.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>
#include <algorithm>
#include <string>

#include "app/form1.h"
#include "app/pages/slider_controls.h"

namespace touch {
namespace {

// Room the window manager's frame takes around a window not yet shown.
constexpr QMargins kAssumedFrame{4, 30, 4, 4};

}  // namespace

QRect TForm1::ScreenArea() const {
  if (!env_.screenArea.isEmpty()) return env_.screenArea;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QRect TForm1::AvailableArea() const {
  if (!env_.screenArea.isEmpty()) return env_.screenArea;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : ScreenArea();
}

namespace {

// The room what a widget holds takes, from its top left corner: what start-up hid on
// purpose takes none; children of a window not yet shown count as hidden to Qt until it
// appears.
QSize ContentsExtent(const QWidget* container) {
  QRect used;
  for (const QObject* child : container->children()) {
    const auto* widget = qobject_cast<const QWidget*>(child);
    if (widget == nullptr || widget->isWindow() ||
        (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden())) {
      continue;
    }
    used = used.united(widget->geometry());
  }
  return {used.right() + 1, used.bottom() + 1};
}

// Between a page's contents and the page control's edges: the tab bar, the frame and a margin.
constexpr int kPageMargin = 8;

}  // namespace

void TForm1::GrowPageControlToPages() {
  QSize needed = pageControl_->size();
  for (int i = 0; i < pageControl_->count(); ++i) {
    const QSize extent = ContentsExtent(pageControl_->widget(i));
    needed = needed.expandedTo(
        {extent.width() + kPageMargin,
         extent.height() + pageControl_->tabBar()->sizeHint().height() + kPageMargin});
  }
  pageControl_->resize(needed);
}

void TForm1::SizeClientArea() { client_->setMinimumSize(ContentsExtent(client_)); }

void TForm1::FitEndUserWindow() {
  const QSize content(client_->minimumWidth(),
                      client_->minimumHeight() + statusBar()->sizeHint().height());
  const QRect available = AvailableArea();
  const QMargins frame = frameGeometry() != geometry()
                             ? QMargins(geometry().left() - frameGeometry().left(),
                                        geometry().top() - frameGeometry().top(),
                                        frameGeometry().right() - geometry().right(),
                                        frameGeometry().bottom() - geometry().bottom())
                             : kAssumedFrame;
  const QRect room = available.marginsRemoved(frame);

  // A scroll bar in one direction takes room from the other.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
  QSize size = content;
  if (size.height() > room.height()) size.rwidth() += bar;
  if (size.width() > room.width()) size.rheight() += bar;
  size = size.boundedTo(room.size());
  setFixedSize(size);

  // Where the view has always opened (the frame's corner at 100, 50), moved only as far as
  // keeps the whole frame on the screen.
  const QSize framed = size.grownBy(frame);
  const int left = std::clamp(100, available.left(),
                              std::max(available.left(), available.right() + 1 - framed.width()));
  const int top = std::clamp(50, available.top(),
                             std::max(available.top(), available.bottom() + 1 - framed.height()));
  PlaceFrame(QPoint(left, top));
}

void TForm1::PlaceFrame(const QPoint& corner) {
  // The frame's corner, not the client area's: the window manager adds its title bar above
  // a client area placed at this point, which at a large scale factor can put the title bar
  // above the top of the screen. The native window is made now so that it is placed by its
  // frame from the first showing.
  move(corner);
  if (windowHandle() == nullptr) create();
  QWindow* window = windowHandle();
  if (window == nullptr) return;
  window->setFramePosition(corner);
  // Showing the widget may hand the native window its client geometry again (at a scale
  // factor where the two round differently), which places the client area, not the frame:
  // once mapped, the frame goes to its corner once more.
  connect(
      window, &QWindow::visibleChanged, this,
      [window, corner](bool visible) {
        if (visible) window->setFramePosition(corner);
      },
      Qt::SingleShotConnection);
}

void TForm1::OrderEndUserTabs() {
  std::vector<std::string> order = {"Button15", "RadioButton3", "RadioButton4"};
  for (const SliderControls& slider : kSliderControls) {
    order.push_back("Button" + std::to_string(slider.downButton));
    order.emplace_back(slider.trackBar);
    order.push_back("Button" + std::to_string(slider.upButton));
  }
  for (const char* name :
       {"CheckBox8", "Button13", "Edit174", "Button14", "Button16", "Button17", "Button18"}) {
    order.emplace_back(name);
  }
  for (size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(widgets_.RequireWidget(order[i - 1]), widgets_.RequireWidget(order[i]));
  }
}

}  // namespace touch
