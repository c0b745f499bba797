/*
 * Keeps the list of living forms and, in each form, the list of its components, and answers
 * look-ups by name from both. A form joins the list when its ComponentOwner part is built and
 * leaves it when that part is destroyed. Showing a form leads through NotifyShown to one hook
 * shared by the whole program. Class tags and modal results are stored as dynamic properties on
 * the Qt objects themselves.
 */
#include "platform/ui/Component.h"

#include <QAbstractButton>
#include <QVariant>

namespace ui {

namespace {

constexpr char kClassTag[] = "classTag";
constexpr char kModalResult[] = "modalResult";

// A static inside the function is built on first use, so the list exists even for a form created
// during static initialisation.
QList<ComponentOwner*>& FormList()
{
    static QList<ComponentOwner*> forms;
    return forms;
}

FormShownHook& ShownHook()
{
    static FormShownHook hook;
    return hook;
}

} // namespace

void SetComponentIdentity(QObject* object, const QString& name, const QString& classTag)
{
    object->setObjectName(name);
    object->setProperty(kClassTag, classTag);
}

QString ClassTag(const QObject* object)
{
    return object ? object->property(kClassTag).toString() : QString();
}

// Runs before the form's constructor body sets the name, so a form is briefly listed without one.
// On destruction this part goes before the Qt base, so a listed form still has its widget.
ComponentOwner::ComponentOwner(QWidget* self) : self_(self)
{
    FormList().append(this);
}

ComponentOwner::~ComponentOwner()
{
    FormList().removeOne(this);
}

void ComponentOwner::AddComponent(QObject* component, const QString& name, const QString& classTag)
{
    SetComponentIdentity(component, name, classTag);
    components_.append(component);
}

QList<QObject*> ComponentOwner::Components() const
{
    QList<QObject*> live;
    // A QPointer turns null when its object is deleted, so dead components are skipped here and
    // need not be removed from the list.
    for (const QPointer<QObject>& c : components_)
        if (c)
            live.append(c.data());
    return live;
}

QObject* ComponentOwner::FindComponent(const QString& name) const
{
    for (const QPointer<QObject>& c : components_)
        if (c && c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c.data();
    return nullptr;
}

void ComponentOwner::NotifyShown()
{
    // Calling an empty std::function throws, so the hook is tested first.
    if (shownHook_ && ShownHook())
        ShownHook()(self_);
}

Form::Form(QWidget* parent, const QString& name, const QString& classTag) : QDialog(parent), ComponentOwner(this)
{
    SetComponentIdentity(this, name, classTag);
}

void Form::showEvent(QShowEvent* event)
{
    // The hook runs before Qt's own handling, so its changes to the form are already made by then.
    NotifyShown();
    QDialog::showEvent(event);
}

MainForm::MainForm(QWidget* parent, const QString& name, const QString& classTag)
    : QMainWindow(parent), ComponentOwner(this)
{
    SetComponentIdentity(this, name, classTag);
}

void MainForm::showEvent(QShowEvent* event)
{
    NotifyShown();
    QMainWindow::showEvent(event);
}

QList<ComponentOwner*> ApplicationForms()
{
    return FormList();
}

ComponentOwner* FindForm(const QString& name)
{
    for (ComponentOwner* form : FormList())
        if (form->Widget()->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return form;
    return nullptr;
}

// ComponentOwner is not a QObject, so the cast crosses from one base of the form to the other;
// that needs dynamic_cast, as qobject_cast cannot do it.
QList<QObject*> OwnedComponents(QObject* owner)
{
    QList<QObject*> result;
    if (!owner) {
        for (ComponentOwner* form : FormList())
            result.append(form->Widget());
    } else if (auto* form = dynamic_cast<ComponentOwner*>(owner)) {
        result = form->Components();
    }
    return result;
}

QObject* FindOwnedComponent(QObject* owner, const QString& name)
{
    if (!owner) {
        ComponentOwner* form = FindForm(name);
        return form ? form->Widget() : nullptr;
    }
    if (auto* form = dynamic_cast<ComponentOwner*>(owner))
        return form->FindComponent(name);
    return nullptr;
}

FormShownHook SetFormShownHook(FormShownHook hook)
{
    FormShownHook previous = std::move(ShownHook());
    ShownHook() = std::move(hook);
    return previous;
}

void SetModalResult(QAbstractButton* button, int modalResult)
{
    // The property also marks a button that is already connected. Setting 1 and then 2 only
    // replaces the value, so a click still runs one handler, which reads 2.
    const bool connected = button->property(kModalResult).isValid();
    button->setProperty(kModalResult, modalResult);
    if (connected)
        return;
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        const int result = ModalResultOf(button);
        if (result == 0)
            return;
        // Only the nearest enclosing dialog is closed; dialogs further out stay open, and a
        // MainForm is passed over because it is not a QDialog.
        for (QWidget* w = button->parentWidget(); w; w = w->parentWidget())
            if (auto* dialog = qobject_cast<QDialog*>(w)) {
                dialog->done(result);
                return;
            }
    });
}

int ModalResultOf(const QAbstractButton* button)
{
    // A button that was never given a result has an invalid property, which converts to 0 and so
    // closes nothing.
    return button->property(kModalResult).toInt();
}

} // namespace ui
