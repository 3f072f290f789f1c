#include "platform/gui/accessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QWindow>

namespace gui {
namespace {

QString KeyTextOf(const QString& itemText) {
  qsizetype tab = itemText.indexOf(QLatin1Char('\t'));
  return tab < 0 ? QString() : itemText.mid(tab + 1).trimmed();
}

// "Alt+" and the letter after the single "&", as Qt says a mnemonic.
QString MnemonicKeyOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] != QLatin1Char('&')) return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + text[i + 1];
    ++i;
  }
  return QString();
}

// A menu item as the menu draws it: its text, and its key text in the key column. Qt's own
// item took the key text into its name ("Open...\tCtrl+O") and had no shortcut, since the
// programs' accelerators are theirs and no QAction shortcut is set. The rest is what Qt's own
// item tells.
class MenuItemReader : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  MenuItemReader(QWidget* owner, QAction* action) : owner_(owner), action_(action) {}

  bool isValid() const override { return owner_ && action_; }
  QObject* object() const override { return action_; }
  QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_); }
  int childCount() const override { return action_->menu() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && action_->menu() ? QAccessible::queryAccessibleInterface(action_->menu()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && action_->menu() && child->object() == action_->menu() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* popup = child(0);
    return popup && popup->rect().contains(x, y) ? popup : nullptr;
  }

  QString text(QAccessible::Text which) const override {
    switch (which) {
      case QAccessible::Name: return SpokenText(action_->text());
      case QAccessible::Accelerator: return KeyTextOf(action_->text());
      default: return QString();
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override { return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem; }
  QAccessible::State state() const override;
  QRect rect() const override;

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    if (action_->isSeparator()) return {};
    return {action_->menu() ? showMenuAction() : pressAction()};
  }
  void doAction(const QString& name) override;
  // As the at-spi bridge passes them on: the mnemonic, then the key text, which a screen
  // reader reads as the item's shortcut.
  QStringList keyBindingsForAction(const QString&) const override {
    QStringList keys;
    for (const QString& key : {MnemonicKeyOf(action_->text()), KeyTextOf(action_->text())}) {
      if (!key.isEmpty()) keys << key;
    }
    return keys;
  }

 private:
  QPointer<QWidget> owner_;
  QPointer<QAction> action_;
};

QAccessible::State MenuItemReader::state() const {
  QAccessible::State state;
  if (!isValid()) return state;
  state.invisible = !owner_->testAttribute(Qt::WA_WState_Visible) || !action_->isVisible();
  auto* menu = qobject_cast<QMenu*>(owner_);
  auto* bar = qobject_cast<QMenuBar*>(owner_);
  state.focused = (menu && menu->activeAction() == action_) || (bar && bar->activeAction() == action_);
  state.hotTracked = owner_->style()->styleHint(QStyle::SH_Menu_MouseTracking) != 0;
  state.disabled = action_->isSeparator() || !action_->isEnabled();
  state.checkable = action_->isCheckable();
  state.checked = action_->isChecked();
  return state;
}

QRect MenuItemReader::rect() const {
  QRect place;
  if (!isValid()) return place;
  if (auto* menu = qobject_cast<QMenu*>(owner_)) place = menu->actionGeometry(action_);
  if (auto* bar = qobject_cast<QMenuBar*>(owner_)) place = bar->actionGeometry(action_);
  return place.translated(owner_->mapToGlobal(QPoint(0, 0)));
}

void MenuItemReader::doAction(const QString& name) {
  if (!isValid() || !action_->isEnabled()) return;
  if (name == pressAction()) {
    action_->trigger();
  } else if (name == showMenuAction()) {
    if (action_->menu() && action_->menu()->isVisible()) {
      action_->menu()->hide();
    } else if (auto* bar = qobject_cast<QMenuBar*>(owner_)) {
      bar->setActiveAction(action_);
    } else if (auto* menu = qobject_cast<QMenu*>(owner_)) {
      menu->setActiveAction(action_);
    }
  }
}

// A radio button, whoever keeps its group exclusive: Qt reads out one that it does not keep
// exclusive itself as a check box, and a dialog keeps its groups itself (Qt's exclusivity
// would take in every sibling). Selected by the reader, it is clicked, so the program hears it.
class RadioReader : public QAccessibleWidget {
 public:
  explicit RadioReader(QRadioButton* radio) : QAccessibleWidget(radio, QAccessible::RadioButton) {}

  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Name && widget()->accessibleName().isEmpty()) return SpokenText(Radio()->text());
    if (which == QAccessible::Accelerator) return MnemonicKeyOf(Radio()->text());
    return QAccessibleWidget::text(which);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = Radio()->isChecked();
    state.pressed = Radio()->isDown();
    return state;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled()) names.prepend(toggleAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name != toggleAction()) return QAccessibleWidget::doAction(name);
    if (widget()->isEnabled()) Radio()->click();
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    QString mnemonic = MnemonicKeyOf(Radio()->text());
    return name == toggleAction() && !mnemonic.isEmpty() ? QStringList{mnemonic} : QStringList();
  }

 private:
  QRadioButton* Radio() const { return static_cast<QRadioButton*>(widget()); }
};

// Qt asks the factories, the last installed first, for every object a screen reader reaches.
QAccessibleInterface* ReaderOf(const QString& className, QObject* object) {
  if (className == QLatin1String("QRadioButton")) return new RadioReader(static_cast<QRadioButton*>(object));
  // a menu's items are actions shown in a menu or the menu bar
  if (className != QLatin1String("QAction")) return nullptr;
  auto* action = static_cast<QAction*>(object);
  for (QObject* shownIn : action->associatedObjects()) {
    if (qobject_cast<QMenu*>(shownIn) || qobject_cast<QMenuBar*>(shownIn)) {
      return new MenuItemReader(static_cast<QWidget*>(shownIn), action);
    }
  }
  return nullptr;
}

}  // namespace

QString SpokenText(const QString& text) {
  QString spoken = text.left(text.indexOf(QLatin1Char('\t')));
  spoken.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return spoken.replace(QStringLiteral("&&"), QStringLiteral("&")).trimmed();
}

void InstallAccessibility() { QAccessible::installFactory(ReaderOf); }

}  // namespace gui
