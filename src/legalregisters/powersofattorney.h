#pragma once
// The register of powers of attorney: the record DOVER, its folders PAPKI_DOVER and the common
// register's declaration (core/shapes/register.h) that its list and card are made from.
namespace kv::rec {
struct Record;
}
namespace kv::shapes {
struct FolderTable;
struct RegisterDeclaration;
}  // namespace kv::shapes

namespace kv::legal {

const rec::Record& powerOfAttorneyRecord();
const shapes::FolderTable& powerOfAttorneyFolders();
const shapes::RegisterDeclaration& powersOfAttorney();

}  // namespace kv::legal
