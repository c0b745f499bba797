/*
 * Starts the keeper: the form's constructor loads the server module and calls its registration
 * entry, creates the application object and publishes it through a TActiveObject held in active_.
 * An automation error on the way leaves both the publication and the shared object empty, so
 * Published tells whether the start worked. Closing or destroying the form revokes the
 * publication, while the shared object itself outlives the form.
 */
#include "companions/tray/HookplaneSvrWindow.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/os/DebugLog.h"
#include "server/HookplaneSvr_TLB.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <dlfcn.h>

namespace hookplane {

bool RegisterServerLibrary(const QString& libraryFile)
{
    // RTLD_NOW resolves symbols here, so a library with an unresolved function fails at loading
    // and not inside the registration call.
    void* library = ::dlopen(QFile::encodeName(libraryFile).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        DebugLog(QStringLiteral("Hookplane keeper: cannot load %1: %2").arg(libraryFile, QString::fromLocal8Bit(::dlerror())));
        return false;
    }
    bool ok = false;
    if (auto reg = reinterpret_cast<TDllRegisterServer>(::dlsym(library, kRegisterEntry)))
        ok = reg() == automation::S_OK;
    ::dlclose(library);
    return ok;
}

automation::ObjectPtr& SharedHpApplication()
{
    static automation::ObjectPtr shared;
    return shared;
}

} // namespace hookplane

TTrayForm1::TTrayForm1(const QString& moduleFolder) : ui::Form(nullptr, QStringLiteral("Form1"), QStringLiteral("TForm1"))
{
    setWindowTitle(QStringLiteral("Hookplane Server v2.0"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(274, 53);
    Label1 = Add(new QLabel(QStringLiteral("Starting Tarnwell Hookplane system..."), this), QStringLiteral("Label1"),
                 QStringLiteral("TLabel"));
    Label1->setGeometry(16, 18, 250, 16);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        hide();
        Timer1->stop();
    });
    // Runs within the constructor, so Published is settled as soon as the form exists.
    FormCreate(moduleFolder);
}

TTrayForm1::~TTrayForm1()
{
    Unpublish();
}

void TTrayForm1::FormCreate(const QString& moduleFolder)
{
    // The module's own folder, by absolute name: the class record follows the keeper's installation.
    hookplane::RegisterServerLibrary(moduleFolder + QLatin1Char('/') + QLatin1String(hookplane::kModuleFile));
    try {
        hookplane::SharedHpApplication() = automation::CreateObject(hookplane::kHpApplicationClass);
        active_.emplace(TActiveObject::Create2(hookplane::SharedHpApplication(), QString::fromLatin1(hookplane::kServerProgId)));
    } catch (const automation::Error& e) {
        DebugLog(QStringLiteral("Hookplane keeper: the shared object is not published: %1").arg(e.text()));
        // The publication goes before the object: the table must not offer what the keeper has
        // dropped.
        active_.reset();
        hookplane::SharedHpApplication().reset();
    }
}

void TTrayForm1::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    Timer1->start();
}

void TTrayForm1::Unpublish()
{
    // The holder's destructor revokes; a repeated call finds active_ empty and does nothing.
    active_.reset();
}

void TTrayForm1::closeEvent(QCloseEvent* event)
{
    Unpublish();
    ui::Form::closeEvent(event);
}
