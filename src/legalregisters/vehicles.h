#pragma once
// The waybills' directories: the vehicles and trailers (SPR_AVTO, a plain register whose list is
// the "vehicle" picker) and the fuel grades (SPR_GSM, edited in place, the "fuel" picker).
#include <QString>

namespace kv::rec {
struct Record;
}
namespace kv::shapes {
struct ChildRecord;
struct RegisterDeclaration;
}  // namespace kv::shapes

namespace kv::legal {

const rec::Record& vehicleRecord();
const shapes::RegisterDeclaration& vehicles();
// What a waybill shows of a vehicle it names: MARKA + "/" + REGNUM.
QString vehicleText(const QString& make, const QString& registration);

const rec::Record& fuelRecord();
const shapes::ChildRecord& fuelRows();

}  // namespace kv::legal
