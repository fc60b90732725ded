#pragma once
// The organisation's licences: the record lic and the common register's declaration
// (core/shapes/register.h) that its list and card are made from. A licence's files are keyed by
// its number and follow it; its tasks are TASKS rows of the kind "Лицензия".
namespace kv::rec {
struct Record;
}
namespace kv::shapes {
struct RegisterDeclaration;
}

namespace kv::legal {

const rec::Record& licenceRecord();
const shapes::RegisterDeclaration& licences();

}  // namespace kv::legal
