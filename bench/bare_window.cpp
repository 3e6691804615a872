// The yardstick for the window's start-up: a bare Qt 6 window with a few hundred controls on
// tab pages (labels, fields, buttons, sliders), shown as the window shows itself, nothing
// else done before or after.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Bare Window");
  auto* tabs = new QTabWidget(&window);
  constexpr int kPages = 4;
  constexpr int kRows = 25;  // each row a label, a field and a button; every other one a slider
  for (int page = 0; page < kPages; ++page) {
    auto* sheet = new QWidget();
    auto* grid = new QGridLayout(sheet);
    for (int row = 0; row < kRows; ++row) {
      grid->addWidget(new QLabel(QString("Parameter %1").arg(page * kRows + row)), row, 0);
      grid->addWidget(new QLineEdit(QString::number(row * 7)), row, 1);
      grid->addWidget(new QPushButton("Set"), row, 2);
      if (row % 2 == 0) grid->addWidget(new QSlider(Qt::Horizontal), row, 3);
    }
    tabs->addTab(sheet, QString("Page %1").arg(page + 1));
  }
  window.setCentralWidget(tabs);
  window.resize(1100, 700);
  window.show();
  return QApplication::exec();
}
