#pragma once
// Three small lists of a contract, each a child record of Dogovor written through the shared row
// writer (rights, transaction, journal on the contract): the access list (Potrebitel), other
// values (Prochee) and costs (TRAT). The journal texts name the contract by the number the card
// passes as the owner's name.
//
// The access list keeps users by key (USER_ID = USERS."Код"), with the name beside it for showing;
// every contract list reads the key (contractVisibility), so a renamed user keeps access.
namespace kv::rec {
struct Record;
}
namespace kv::shapes {
struct ChildRecord;
}

namespace kv::contract {

const rec::Record& accessListRecord();  // Potrebitel
const rec::Record& otherValueRecord();  // Prochee
const rec::Record& costRecord();        // TRAT

// "Права доступа": the user by key (USER_ID), refused when none is chosen ("Выберите пользователя")
// or the user is gone; the name and the contract's number are filled in. Ban IS_DOG_PRAV.
const shapes::ChildRecord& accessListRows();
// "Прочее": value and description; ban IS_DOG_PROCHEE.
const shapes::ChildRecord& otherValueRows();
// "Затраты": the contract's costs and those of its supplementary agreements (a change keeps the
// agreement); the planned sum is required ("Не введена сумма затраты."); ban IS_DOG_TRAT.
const shapes::ChildRecord& costRows();

void declareContractListRecords();

}  // namespace kv::contract
