// Components as the class library knows them: every form and control carries its given name (objectName)
// and its given class (a class tag such as "TEdit"); a form owns its components flat, whatever their
// visual nesting, and the application lists its forms. Look-up by name ignores case.
#pragma once

#include <QDialog>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>

class QAbstractButton;

namespace ui {

// Gives an object its component name and class tag.
void SetComponentIdentity(QObject* object, const QString& name, const QString& classTag);
QString ClassTag(const QObject* object);

// The flat list of components that a form owns.
class ComponentOwner {
public:
    explicit ComponentOwner(QWidget* self);
    virtual ~ComponentOwner();
    ComponentOwner(const ComponentOwner&) = delete;
    ComponentOwner& operator=(const ComponentOwner&) = delete;

    // Registers a component (which keeps its Qt parent) and answers it, typed.
    template <class T>
    T* Add(T* component, const QString& name, const QString& classTag)
    {
        AddComponent(component, name, classTag);
        return component;
    }
    void AddComponent(QObject* component, const QString& name, const QString& classTag);
    // The live components in the order they were added.
    QList<QObject*> Components() const;
    // The first component whose name equals the given one without regard to case, or nullptr.
    QObject* FindComponent(const QString& name) const;

    QWidget* Widget() const { return self_; }
    // Whether showing this form calls the shown hook (off for windows that are translated when created
    // and then get their texts from code).
    void SetShownHookEnabled(bool on) { shownHook_ = on; }

protected:
    // Called by the form kinds when their window is shown.
    void NotifyShown();

private:
    QWidget* self_;
    bool shownHook_ = true;
    QList<QPointer<QObject>> components_;
};

// A form: a window that may be shown modally or not.
class Form : public QDialog, public ComponentOwner {
    Q_OBJECT
public:
    Form(QWidget* parent, const QString& name, const QString& classTag);

protected:
    void showEvent(QShowEvent* event) override;
};

// A form with menus, tool bars and a central widget (the program's main window).
class MainForm : public QMainWindow, public ComponentOwner {
    Q_OBJECT
public:
    MainForm(QWidget* parent, const QString& name, const QString& classTag);

protected:
    void showEvent(QShowEvent* event) override;
};

// The application's forms in the order they were created.
QList<ComponentOwner*> ApplicationForms();
// The form of that name (case ignored), or nullptr.
ComponentOwner* FindForm(const QString& name);
// The components owned by an object: the application's forms for nullptr, a form's components for a form,
// nothing for anything else.
QList<QObject*> OwnedComponents(QObject* owner);
// The first component owned by `owner` (nullptr: the application) whose name matches without case.
QObject* FindOwnedComponent(QObject* owner, const QString& name);

// Called with every form when it is shown (the translation layer installs itself here).
// Answers the previous hook.
using FormShownHook = std::function<void(QWidget* form)>;
FormShownHook SetFormShownHook(FormShownHook hook);

// A button that closes its form with the given modal result when pressed (0: it closes nothing).
void SetModalResult(QAbstractButton* button, int modalResult);
int ModalResultOf(const QAbstractButton* button);

} // namespace ui
