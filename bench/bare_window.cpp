// The baseline of window_start.sh: a Qt Widgets window of about the Linux
// window's make (a list, a hint line, a progress bar, a row of buttons)
// and nothing else, so that the ratio shows what QVN Builder adds to
// Qt's own start.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Bare Qt window");
  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  column->addWidget(new QLabel("A hint line"));
  column->addWidget(new QListWidget);
  column->addWidget(new QProgressBar);
  auto* buttons = new QHBoxLayout;
  for (const char* name : {"&Add...", "&Pack", "&Extract", "&Cancel"}) buttons->addWidget(new QPushButton(name));
  column->addLayout(buttons);
  window.setCentralWidget(central);
  window.show();
  return QApplication::exec();
}
