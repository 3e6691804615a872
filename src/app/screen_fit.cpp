// The window on the screen it has: the client area scrolls when the screen is smaller than a
// view (small screens, large scale factors), and the tab order of the end-user page.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <string>

#include "app/form1.h"
#include "model/sliders.h"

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

void TForm1::SizeClientArea() {
  // What start-up hid on purpose takes no room; children of a window not yet shown count as
  // hidden to Qt until it appears.
  QRect used;
  for (QObject* child : client_->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr ||
        (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden())) {
      continue;
    }
    used = used.united(widget->geometry());
  }
  client_->setMinimumSize(used.right() + 1, used.bottom() + 1);
}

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
  move(left, top);
}

void TForm1::OrderEndUserTabs() {
  std::vector<std::string> order = {"Button15", "RadioButton3", "RadioButton4"};
  for (const SliderSpec& slider : kSliders) {
    order.push_back("Button" + std::to_string(slider.downButton));
    order.emplace_back(slider.trackBar);
    order.push_back("Button" + std::to_string(slider.upButton));
  }
  for (const char* name : {"CheckBox8", "Button13", "Edit174", "Button14", "Button16",
                           "Button17", "Button18"}) {
    order.emplace_back(name);
  }
  for (size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(RequireWidget(order[i - 1]), RequireWidget(order[i]));
  }
}

}  // namespace touch
