// The open-and-close pattern of an operation that needs the CAD, over the core's ConnectCad and
// DisconnectCad (CadLinkConnection.h): the services and the backend's routes alike open the link with it.
#pragma once

// Opens the link for one operation and closes it at the end when it opened it.
class CadLinkScope {
public:
    CadLinkScope();
    ~CadLinkScope();
    CadLinkScope(const CadLinkScope&) = delete;
    CadLinkScope& operator=(const CadLinkScope&) = delete;
    bool opened() const { return opened_; }

private:
    bool opened_;
};
