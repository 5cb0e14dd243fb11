/*
 * Edits and paints the cells of a KLArrayTableModel, with help from each column's formatter.
 * createEditor() ties a validator to the line edit, setEditorData() finds it again as the editor's
 * child, and setModelData() passes the text to the model and holds the message of a refusal until
 * takeRefusal() collects it. The event filter notes which Enter key was pressed, and whether Shift
 * was down.
 */
#include "KLFormatterDelegate.h"

#include "KLFormatterValidator.h"
#include "platform/KLArrayTableModel.h"

#include <QKeyEvent>
#include <QLineEdit>

KLFormatterDelegate::KLFormatterDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void KLFormatterDelegate::setColumnItalic(const QString& identifier, bool italic) {
  if (italic) {
    italicColumns_.insert(identifier);
  } else {
    italicColumns_.remove(identifier);
  }
}

std::optional<QString> KLFormatterDelegate::takeRefusal() {
  std::optional<QString> refusal = std::move(refusal_);
  // Moving out of an optional leaves it engaged, so without the reset a second call would report
  // an empty refusal.
  refusal_.reset();
  return refusal;
}

const KLArrayTableModel* KLFormatterDelegate::tableModel(const QModelIndex& index) {
  return qobject_cast<const KLArrayTableModel*>(index.model());
}

QWidget* KLFormatterDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  const KLArrayTableModel* model = tableModel(index);
  if (model && index.column() < model->columns().size()) {
    // A column without a formatter gets a plain line edit with no validator.
    if (const KLFormatter* formatter = model->columns()[index.column()].formatter) {
      (new KLFormatterValidator(*formatter, edit))->attach(edit);
    }
  }
  lastEditor_ = edit;
  return edit;
}

void KLFormatterDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  if (!edit) return QStyledItemDelegate::setEditorData(editor, index);
  const QString text = index.data(Qt::EditRole).toString();
  if (auto* validator = edit->findChild<KLFormatterValidator*>()) {
    validator->setText(text);
  } else {
    edit->setText(text);
  }
  edit->selectAll();
}

void KLFormatterDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  if (!edit) return QStyledItemDelegate::setModelData(editor, model, index);
  // Cleared first, so a successful edit does not leave an earlier refusal behind.
  refusal_.reset();
  if (model->setData(index, edit->text(), Qt::EditRole)) return;
  const auto* table = qobject_cast<const KLArrayTableModel*>(model);
  // With another kind of model the refusal is an empty string, which still differs from no refusal
  // at all.
  refusal_ = table ? table->lastError() : QString();
}

void KLFormatterDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const KLArrayTableModel* model = tableModel(index);
  if (!model || index.column() >= model->columns().size()) return;
  const KLArrayTableModel::Column& column = model->columns()[index.column()];
  // A column without a key path takes its text from dataSource_. This has to follow the base call,
  // which fills the option from the model and would overwrite the text set here.
  if (column.keyPath.isEmpty() && dataSource_) {
    const QVariant value = dataSource_(column.identifier, index.row());
    if (value.isValid()) {
      option->text = value.toString();
      // The base class sets this flag only when the model itself has display data; the style needs
      // it to reserve room for the text.
      option->features |= QStyleOptionViewItem::HasDisplay;
      option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
      option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
    }
  }
  if (italicColumns_.contains(column.identifier)) option->font.setItalic(true);
}

bool KLFormatterDelegate::eventFilter(QObject* object, QEvent* event) {
  // The key is recorded before the base filter sees it, because that filter answers Enter by
  // committing and closing the editor.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Enter || key->key() == Qt::Key_Return) {
      // The keypad's Enter is Key_Enter; the main key is Key_Return.
      keypadEnter_ = key->key() == Qt::Key_Enter;
      shift_ = key->modifiers().testFlag(Qt::ShiftModifier);
    } else {
      clearEndKey();
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}
