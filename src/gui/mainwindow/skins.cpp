/*
 * Recolours a window by writing one colour into four background roles of its palette, in three
 * colour groups, and repeats this for descendants that carry a palette of their own. Text roles
 * are not written.
 */
#include "mainwindow/skins.h"

#include <QWidget>

namespace pagehaul {

void tint_with_skin(QWidget* window, const QColor& colour) {
  QPalette pal = window->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
      pal.setColor(group, role, colour);
  }
  window->setPalette(pal);
  window->setAutoFillBackground(true);
  // Controls that were given a palette of their own do not inherit the window's.
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (child->testAttribute(Qt::WA_SetPalette)) {
      // Starting from the child's own palette keeps its other roles, such as a special text
      // colour.
      QPalette own = child->palette();
      for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
          own.setColor(group, role, colour);
      child->setPalette(own);
    }
  }
  window->update();
}

}  // namespace pagehaul
