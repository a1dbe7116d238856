#pragma once
// Holds a sync object's lock for one scope, also when an exception passes. A null object, or one
// whose Lock fails, guards nothing.

#include "libqz/qzSync.h"

namespace libqz {

class qzSyncGuard {
public:
    explicit qzSyncGuard(qzXSyncObject* object) : object_(object)
    {
        if (object_ && !object_->Lock()) object_ = nullptr;
    }
    ~qzSyncGuard()
    {
        if (object_) object_->Unlock();
    }
    qzSyncGuard(const qzSyncGuard&) = delete;
    qzSyncGuard& operator=(const qzSyncGuard&) = delete;

private:
    qzXSyncObject* object_;
};

}  // namespace libqz
