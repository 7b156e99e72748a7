/*
 * Keeps each control's numeric id in a dynamic property on the widget itself, so a dialog's
 * controls can be looked up by id without the dialog exposing them, and runs the modal message
 * boxes with button texts from settings_texts.
 */
#include "settings/dialog_support.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPalette>
#include <QVariant>

#include "settings/settings_texts.h"

namespace pagehaul {

namespace {

constexpr char kIdProperty[] = "pagehaul_control_id";

QString box_title(QWidget* owner) {
  if (!owner) return QString();
  // A dialog that has a parent yields the title of the parent's top-level window, not its own; one
  // without a parent yields its own window's title.
  QWidget* top = owner->parentWidget() ? owner->parentWidget()->window() : owner->window();
  return top->windowTitle();
}

}  // namespace

void set_control_id(QWidget* control, int id) { control->setProperty(kIdProperty, id); }

int control_id(const QWidget* control) {
  const QVariant id = control->property(kIdProperty);
  // 0 means that no id was set, so 0 cannot serve as a control's id.
  return id.isValid() ? id.toInt() : 0;
}

QWidget* find_control(const QWidget* dialog, int id) {
  for (QWidget* child : dialog->findChildren<QWidget*>()) {
    if (control_id(child) == id) return child;
  }
  return nullptr;
}

void use_dialog_face(QWidget* dialog) {
  QPalette palette = dialog->palette();
  palette.setColor(QPalette::Window, kDialogFace);
  palette.setColor(QPalette::Button, kDialogFace);
  dialog->setPalette(palette);
  dialog->setAutoFillBackground(true);
}

void message_box(QWidget* owner, const char* text) {
  QMessageBox box(QMessageBox::NoIcon, box_title(owner), qs(text), QMessageBox::Ok, owner);
  box.button(QMessageBox::Ok)->setText(qs(settings_texts::kButtonOk));
  box.exec();
}

bool ask_yes_no(QWidget* owner, const char* text, const char* caption) {
  QMessageBox box(QMessageBox::Question, qs(caption), qs(text), QMessageBox::Yes | QMessageBox::No, owner);
  box.button(QMessageBox::Yes)->setText(qs(settings_texts::kButtonYes));
  box.button(QMessageBox::No)->setText(qs(settings_texts::kButtonNo));
  return box.exec() == QMessageBox::Yes;
}

}  // namespace pagehaul
