// CIBase: name and user data.
#include "ciBase.h"

namespace core {

CIBase::CIBase() : userData(nullptr), name("unnamed") {}

void CIBase::setName(const String& name) { this->name = name; }
String CIBase::getName() const { return name; }

void CIBase::setUserData(void* data) { userData = data; }
void* CIBase::getUserData() const { return userData; }
bool CIBase::hasUserData() const { return userData != nullptr; }

}  // namespace core
