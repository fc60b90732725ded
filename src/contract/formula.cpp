/*
 * Evaluates arithmetic formulas over named parameters and keeps them as token lists in
 * DopParamCalc. Formula text goes through lex, while token lists become lexemes directly; from
 * there both take the same path: Parser checks the grammar, resolves names and emits postfix
 * steps, and evaluateLexemes runs these on a stack. Faults travel back as a FormulaResult with a
 * kind and a subject, which formulaFaultText turns into a message. Editing functions keep token
 * positions in step with the list, and saveFormula stores the tokens together with the technical
 * text.
 */
#include "contract/formula.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>

#include "core/db/database.h"
#include "core/rights.h"
#include "core/session.h"

namespace kv::contract {

namespace {

// ---- tokens of the technical text

struct Lexeme {
  enum Kind { Number, Name, Sign, End } kind = End;
  QString text;
  double number = 0;
};

// Only ASCII letters count: a Cyrillic letter that looks like a Latin one starts no name, and lex
// reports it as bad.
bool isNameStart(QChar c) { return (c.unicode() < 128 && c.isLetter()) || c == u'_'; }
bool isNamePart(QChar c) { return isNameStart(c) || (c.unicode() < 128 && c.isDigit()); }
bool isAsciiDigit(QChar c) { return c.unicode() < 128 && c.isDigit(); }

// Splits the text; false with `bad` set at the first character that belongs to no token.
bool lex(const QString& text, QList<Lexeme>& out, QString& bad) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    const QChar c = text.at(i);
    if (c.isSpace()) {
      ++i;
    } else if (isAsciiDigit(c) || ((c == u',' || c == u'.') && i + 1 < n && isAsciiDigit(text.at(i + 1)))) {
      // One decimal mark, comma or point, is taken per number. In "1.2.3" the scan stops at the
      // second point, giving 1.2 and then .3, and the parser reports .3 as a syntax fault.
      qsizetype j = i;
      bool point = false;
      while (j < n && (isAsciiDigit(text.at(j)) || (!point && (text.at(j) == u',' || text.at(j) == u'.')))) {
        if (!isAsciiDigit(text.at(j))) point = true;
        ++j;
      }
      QString digits = text.mid(i, j - i);
      digits.replace(u',', u'.');
      if (digits.startsWith(u'.')) digits.prepend(u'0');
      out << Lexeme{Lexeme::Number, text.mid(i, j - i), digits.toDouble()};
      i = j;
    } else if (isNameStart(c)) {
      qsizetype j = i;
      while (j < n && isNamePart(text.at(j))) ++j;
      out << Lexeme{Lexeme::Name, text.mid(i, j - i), 0};
      i = j;
    } else if (QStringLiteral("+-*/()").contains(c)) {
      out << Lexeme{Lexeme::Sign, QString(c), 0};
      ++i;
    } else {
      bad = QString(c);
      return false;
    }
  }
  out << Lexeme{Lexeme::End, QString(), 0};
  return true;
}

// ---- parsing into postfix order, then evaluating

struct Step {
  enum Kind { Push, Add, Sub, Mul, Div, Negate } kind = Push;
  double value = 0;
};

// Recursive descent with one method per level of precedence: expression handles + and -, term *
// and /, factor the rest. Operands are emitted before their operator, so 2+3*4 comes out as 2, 3,
// 4, Mul, Add. Lexemes and values are held by reference and must outlive the parser.
class Parser {
 public:
  Parser(const QList<Lexeme>& lexemes, const FormulaValues& values) : lx_(lexemes), values_(values) {}

  bool parse(QList<Step>& out, FormulaResult& fault) {
    out_ = &out;
    fault_ = &fault;
    if (!expression()) return false;
    // A complete expression may be followed by leftovers, as in "2 3" or "2)"; the first extra
    // lexeme is reported.
    if (peek().kind != Lexeme::End) return syntax(peek());
    return true;
  }

 private:
  const Lexeme& peek() const { return lx_[at_]; }
  bool isSign(const char* s) const { return peek().kind == Lexeme::Sign && peek().text == QLatin1String(s); }
  // An empty subject means the formula ended too early; syntaxFaultText picks its wording by that.
  bool syntax(const Lexeme& l) {
    *fault_ = {std::nullopt, FormulaFault::Syntax, l.kind == Lexeme::End ? QString() : l.text};
    return false;
  }

  bool expression() {
    if (!term()) return false;
    // The loop groups operators from the left: 8-3-2 gives 8, 3, Sub, 2, Sub, which is 3 and not
    // 7.
    while (isSign("+") || isSign("-")) {
      const Step::Kind k = isSign("+") ? Step::Add : Step::Sub;
      ++at_;
      if (!term()) return false;
      *out_ << Step{k, 0};
    }
    return true;
  }

  bool term() {
    if (!factor()) return false;
    while (isSign("*") || isSign("/")) {
      const Step::Kind k = isSign("*") ? Step::Mul : Step::Div;
      ++at_;
      if (!factor()) return false;
      *out_ << Step{k, 0};
    }
    return true;
  }

  bool factor() {
    const Lexeme& l = peek();
    // Calling factor again allows "--2" and "2*-3", and binds the minus tighter than * and /. A
    // leading plus has no such branch and ends as a syntax fault.
    if (isSign("-")) {
      ++at_;
      if (!factor()) return false;
      *out_ << Step{Step::Negate, 0};
      return true;
    }
    if (isSign("(")) {
      ++at_;
      if (!expression()) return false;
      if (!isSign(")")) return syntax(peek());
      ++at_;
      return true;
    }
    if (l.kind == Lexeme::Number) {
      ++at_;
      *out_ << Step{Step::Push, l.number};
      return true;
    }
    if (l.kind == Lexeme::Name) {
      // The lookup is by lower-case name, so the keys of the values must be lower case. A missing
      // key is an unknown reference; a key without a number is a bad value.
      const auto it = values_.constFind(l.text.toLower());
      if (it == values_.cend()) {
        *fault_ = {std::nullopt, FormulaFault::UnknownReference, l.text};
        return false;
      }
      if (!it.value()) {
        *fault_ = {std::nullopt, FormulaFault::BadValue, l.text};
        return false;
      }
      ++at_;
      *out_ << Step{Step::Push, *it.value()};
      return true;
    }
    return syntax(l);
  }

  const QList<Lexeme>& lx_;
  const FormulaValues& values_;
  qsizetype at_ = 0;
  QList<Step>* out_ = nullptr;
  FormulaResult* fault_ = nullptr;
};

// What a stored amount holds (ten-thousandths in 64 bits), with room to spare.
constexpr double kLargest = 9.0e14;

// Parses and evaluates lexemes that end with End.
FormulaResult evaluateLexemes(const QList<Lexeme>& lexemes, const FormulaValues& values) {
  if (lexemes.size() <= 1) return {std::nullopt, FormulaFault::Empty, {}};
  QList<Step> steps;
  FormulaResult fault;
  if (!Parser(lexemes, values).parse(steps, fault)) return fault;
  QList<double> stack;
  for (const Step& s : steps) {
    if (s.kind == Step::Push) {
      stack << s.value;
      continue;
    }
    if (s.kind == Step::Negate) {
      stack.last() = -stack.last();
      continue;
    }
    // The right operand lies on top and is taken first; a then refers to the left one in place and
    // receives the result. The parser's order guarantees that both are there.
    const double b = stack.takeLast();
    double& a = stack.last();
    switch (s.kind) {
      case Step::Add: a += b; break;
      case Step::Sub: a -= b; break;
      case Step::Mul: a *= b; break;
      case Step::Div:
        // Tested before dividing, as the infinity or NaN would otherwise be reported as too large.
        if (b == 0) return {std::nullopt, FormulaFault::DivisionByZero, {}};
        a /= b;
        break;
      default: break;
    }
    // Intermediate results are held to the same limit: with x = 9e14, x*10/10 fails at the
    // multiplication although the end value would fit.
    if (!std::isfinite(a) || std::fabs(a) > kLargest) return {std::nullopt, FormulaFault::TooLarge, {}};
  }
  const double v = stack.value(0);
  // Covers formulas without a binary operator, such as a single value, which the check in the loop
  // does not reach.
  if (!std::isfinite(v) || std::fabs(v) > kLargest) return {std::nullopt, FormulaFault::TooLarge, {}};
  return {v, FormulaFault::None, {}};
}

}  // namespace

FormulaResult evaluateFormula(const QString& formula, const FormulaValues& values) {
  QList<Lexeme> lexemes;
  QString bad;
  if (!lex(formula, lexemes, bad)) return {std::nullopt, FormulaFault::Syntax, bad};
  return evaluateLexemes(lexemes, values);
}

FormulaResult evaluateTokens(const QList<FormulaToken>& tokens, const FormulaValues& values) {
  // Each token is a lexeme of its own: names that stand side by side never run together.
  QList<Lexeme> lexemes;
  // A kind above 0 is a parameter's ID: 12 becomes the name val_12, the key under which the values
  // must hold it. Number literals have no case here.
  for (const FormulaToken& t : tokens) {
    if (t.kind > 0)
      lexemes << Lexeme{Lexeme::Name, QStringLiteral("val_") + QString::number(t.kind), 0};
    else if (t.kind == kTokenBuiltin)
      lexemes << Lexeme{Lexeme::Name, t.fieldName, 0};
    else if (kFormulaOperators.contains(t.operatorName))
      lexemes << Lexeme{Lexeme::Sign, t.operatorName, 0};
    else
      return {std::nullopt, FormulaFault::Syntax, t.operatorName};
  }
  lexemes << Lexeme{Lexeme::End, QString(), 0};
  return evaluateLexemes(lexemes, values);
}

namespace {

QString syntaxFaultText(const QString& subject) {
  return subject.isEmpty() ? QStringLiteral("формула не закончена (не хватает значения или скобки)")
                           : QStringLiteral("ошибка в формуле у «%1»").arg(subject);
}

}  // namespace

std::optional<QString> formulaSyntaxFault(const QList<FormulaToken>& tokens) {
  // Every name the tokens use stands for 1: only the shape of the formula is judged.
  FormulaValues ones;
  for (const FormulaToken& t : tokens) {
    if (t.kind > 0) ones.insert(QStringLiteral("val_") + QString::number(t.kind), 1.0);
    if (t.kind == kTokenBuiltin) ones.insert(t.fieldName.toLower(), 1.0);
  }
  const FormulaResult r = evaluateTokens(tokens, ones);
  // Other faults are passed over because they depend on the values: val_1/(val_2-val_3) divides by
  // zero when every name is 1, though its shape is correct. An empty list also gives no message,
  // as its fault is Empty.
  if (r.fault != FormulaFault::Syntax) return std::nullopt;
  return syntaxFaultText(r.subject);
}

QString formulaFaultText(const QString& paramName, FormulaFault fault, const QString& subject) {
  const QString head = QStringLiteral("Параметр «%1» не вычислен: ").arg(paramName);
  switch (fault) {
    case FormulaFault::None: return {};
    case FormulaFault::Empty: return head + QStringLiteral("формула не задана.");
    case FormulaFault::Syntax: return head + syntaxFaultText(subject) + u'.';
    case FormulaFault::UnknownReference:
      return head + QStringLiteral("в формуле указан параметр «%1», которого нет среди числовых параметров.").arg(subject);
    case FormulaFault::BadValue: return head + QStringLiteral("значение «%1» не является числом.").arg(subject);
    case FormulaFault::DivisionByZero: return head + QStringLiteral("деление на ноль.");
    case FormulaFault::TooLarge: return head + QStringLiteral("результат слишком велик.");
  }
  return {};
}

// ---- the token list

BuiltinField formulaBuiltinField(ParamOwner owner) {
  if (owner == ParamOwner::Tender) return {QStringLiteral("Цена предложения"), QStringLiteral("BidPriceFloat")};
  return {QStringLiteral("Сумма договора"), QStringLiteral("summa")};
}

// Puts the token right after focusedPos and returns its position as the new focus. With positions
// 1, 2, 3 and focus 1, the last two become 3 and 4, and the new token gets 2 and goes in before
// the one at 3. The list must already be in position order; an empty list starts at 1 whatever the
// focus.
int insertFormulaToken(QList<FormulaToken>& tokens, int focusedPos, FormulaToken token) {
  if (tokens.isEmpty()) focusedPos = 0;
  for (FormulaToken& t : tokens)
    if (t.pos > focusedPos) ++t.pos;
  token.pos = focusedPos + 1;
  const auto at = std::find_if(tokens.begin(), tokens.end(), [&](const FormulaToken& t) { return t.pos > token.pos; });
  tokens.insert(at, std::move(token));
  return focusedPos + 1;
}

// Removing 2 from 1, 2, 3 turns 3 into 2, so no gap is left. An unknown position changes nothing.
void removeFormulaToken(QList<FormulaToken>& tokens, int pos) {
  const auto it = std::find_if(tokens.begin(), tokens.end(), [&](const FormulaToken& t) { return t.pos == pos; });
  if (it == tokens.end()) return;
  tokens.erase(it);
  for (FormulaToken& t : tokens)
    if (t.pos > pos) --t.pos;
}

QString userFormulaText(const QList<FormulaToken>& tokens) {
  QString out;
  for (const FormulaToken& t : tokens) out += t.displayName;
  return out;
}

// Tokens are joined without separators, so two names side by side would read as one here;
// evaluateTokens keeps them apart.
QString technicalFormulaText(const QList<FormulaToken>& tokens) {
  QString out;
  for (const FormulaToken& t : tokens) {
    if (t.kind > 0)
      out += QStringLiteral("val_") + QString::number(t.kind);
    else if (t.kind == kTokenBuiltin)
      out += t.fieldName;
    else
      out += t.operatorName;
  }
  return out;
}

namespace {

QString q(const QString& name) { return db::quoteName(name); }

}  // namespace

// Leaves out the parameter itself and calculated ones, so a formula built from this list refers
// neither to itself nor to another formula.
QList<FormulaCandidate> formulaCandidates(const db::Database& db, ParamOwner owner, qint64 paramId) {
  const references::ParamTable& t = references::paramTable(owner);
  QSqlQuery r = db.exec(QStringLiteral("SELECT ID, %1 FROM %2 WHERE UPPER(TRIM(%3)) = 'FLOAT' "
                                       "AND COALESCE(IS_CALC, 0) = 0 AND ID <> ? ORDER BY ID")
                            .arg(q(t.nameColumn), q(t.table), q(t.typeColumn)),
                        {paramId});
  QList<FormulaCandidate> out;
  while (r.next()) out << FormulaCandidate{r.value(0).toLongLong(), r.value(1).toString()};
  db.check(r);
  return out;
}

QList<FormulaToken> loadFormulaTokens(const db::Database& db, ParamOwner owner, qint64 paramId) {
  const references::ParamTable& t = references::paramTable(owner);
  // The LEFT JOIN keeps operators and built-in fields, which match no parameter row. TYPES holds
  // the parameter table's name, since both owners' formulas share DopParamCalc and their IDs may
  // coincide.
  QSqlQuery r = db.exec(QStringLiteral("SELECT c.DOPPARAMVAL, c.OPERATOR_NAME, c.FIELD_NAME, p.%1 FROM DopParamCalc c "
                                       "LEFT JOIN %2 p ON p.ID = c.DOPPARAMVAL AND c.DOPPARAMVAL > 0 "
                                       "WHERE c.DOPPARAMID = ? AND c.TYPES = ? ORDER BY c.POS, c.ID")
                            .arg(q(t.nameColumn), q(t.table)),
                        {paramId, t.table});
  QList<FormulaToken> out;
  while (r.next()) {
    FormulaToken k;
    k.kind = r.value(0).toLongLong();
    k.operatorName = r.value(1).toString();
    k.fieldName = r.value(2).toString();
    const QString current = r.value(3).toString();
    // The parameter's present name is shown, so a rename appears in formulas saved earlier; where
    // there is none, the text stored in OPERATOR_NAME is used.
    k.displayName = current.isEmpty() ? k.operatorName : current;
    k.pos = int(out.size()) + 1;  // stored gaps or repeats closed up
    out << k;
  }
  db.check(r);
  return out;
}

QString saveFormula(const Session& session, ParamOwner owner, qint64 paramId, const QList<FormulaToken>& tokens) {
  const QString formula = technicalFormulaText(tokens);
  // An empty formula returns before the right is checked and before any write, so what is stored
  // stays as it was.
  if (formula.isEmpty()) return formula;
  requireRight(session, references::kParamsRight);
  const references::ParamTable& t = references::paramTable(owner);
  const db::Database& db = session.database();
  db::Transaction tr(db);
  const QVariant type = db.scalar(QStringLiteral("SELECT UPPER(TRIM(COALESCE(%1, ''))) FROM %2 WHERE ID = ?")
                                      .arg(q(t.typeColumn), q(t.table)),
                                  {paramId});
  if (!type.isValid()) throw Refusal(QStringLiteral("Параметр не найден: его удалил другой пользователь."));
  if (type.toString() != references::kTypeFloat && type.toString() != references::kTypeCalc)
    throw Refusal(references::kOnlyNumericCalcMessage);
  // The old tokens go first, then the whole list is written anew; the transaction keeps a failure
  // midway from leaving half a formula.
  db.exec(QStringLiteral("DELETE FROM DopParamCalc WHERE DOPPARAMID = ? AND TYPES = ?"), {paramId, t.table});
  for (const FormulaToken& k : tokens) {
    db.insert(QStringLiteral("DopParamCalc"),
              {{QStringLiteral("DOPPARAMID"), paramId},
               {QStringLiteral("DOPPARAMVAL"), k.kind},
               {QStringLiteral("OPERATOR_NAME"), k.operatorName},
               {QStringLiteral("POS"), k.pos},
               {QStringLiteral("FIELD_NAME"), k.fieldName},
               {QStringLiteral("TYPES"), t.table}});
  }
  // Turns the parameter into a calculated one: its default and percent are cleared, and the new
  // type and IS_CALC = 1 take it out of formulaCandidates for other formulas.
  db.exec(QStringLiteral("UPDATE %1 SET FORMULA = ?, PERCENT_VALUE = 0, DEF_VALUE = NULL, %2 = ?, IS_CALC = 1 "
                         "WHERE ID = ?")
              .arg(q(t.table), q(t.typeColumn)),
          {formula, references::kTypeCalc, paramId});
  tr.commit();
  return formula;
}

}  // namespace kv::contract
