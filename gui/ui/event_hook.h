// An event filter made of a function, for a window that reacts to one kind of event of a widget
// it does not own the class of.
#pragma once

#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace tallorex::gui {

class EventHook : public QObject {
 public:
  // `handle` sees every event of `type` of the widgets the hook is installed on; true when it
  // has handled the event, which then goes no further.
  EventHook(QEvent::Type type, std::function<bool(QEvent*)> handle, QObject* parent)
      : QObject(parent), type_(type), handle_(std::move(handle)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == type_ && handle_(event)) return true;
    return QObject::eventFilter(watched, event);
  }

 private:
  QEvent::Type type_;
  std::function<bool(QEvent*)> handle_;
};

}  // namespace tallorex::gui
