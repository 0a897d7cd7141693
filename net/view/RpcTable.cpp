/*
 * Finds a call's handler by operation name and passes on its result; an unknown name leaves
 * problem untouched.
 */
#include "net/view/RpcTable.h"

namespace net {

RpcTable::Result RpcTable::Invoke(const std::string& operation, const ValueList& args,
                                  const RPCInfo& info, std::string& problem) const {
  auto it = handlers_.find(operation);
  if (it == handlers_.end()) return Result::Unknown;
  return it->second(args, info, problem);
}

}  // namespace net
