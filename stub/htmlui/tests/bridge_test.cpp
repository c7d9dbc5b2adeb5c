/*
 * Checks HtmlExternal's dispatch rules through the fixture's bridge_ and test table: how names map
 * to ids, which call kinds each method and expando accepts, and how argument checks refuse and
 * log. It also covers how expando rows are made, deleted and revived. Methods take ids from 1
 * upwards in the table's sorted names; expandos take ids from kExpandoIdBase upwards in the order
 * they are first ensured. Arguments are written in script order and reversed by FromScriptOrder.
 * The last tests cover Attach and the unpack sink's progress and error reports.
 */
#include <cerrno>

#include "testtable.h"

namespace stubframework::htmlui::testing {
namespace {

// A script function that records how the bridge calls it.
class RecordingFunction : public ScriptFunction {
 public:
  // Job-style progress calls are ignored; only Invoke is recorded.
  void Call(std::int32_t, std::int32_t, std::int32_t) override {}
  // Counts each call, keeps its arguments and answers 42, so a test can tell that the function ran
  // and that its result was passed back.
  HResult Invoke(const DispParams& args, Variant* result) override {
    ++invocations;
    lastArgs = args;
    if (result) *result = Variant::Int(42);
    return S_OK;
  }
  int invocations = 0;
  DispParams lastArgs;
};

// Script order in, reversed order out: Args({a, b}) gives args[0] == b.
DispParams Args(std::vector<Variant> scriptArgs) { return FromScriptOrder(std::move(scriptArgs)); }

// A property put: one value named DISPID_PROPERTYPUT, the form the expando put checks require.
DispParams PutArg(Variant value) {
  DispParams params;
  params.args.push_back(std::move(value));
  params.namedIds.push_back(DISPID_PROPERTYPUT);
  return params;
}

using BridgeDispatch = BridgeFixture;

TEST_F(BridgeDispatch, FromScriptOrderPutsTheLastArgumentFirst) {
  const DispParams params = Args({Variant::String("first"), Variant::Int(2), Variant::Bool(true)});
  ASSERT_EQ(params.args.size(), 3u);
  EXPECT_EQ(params.args[0].type, VT_BOOL);
  EXPECT_EQ(params.args[1].i4, 2);
  EXPECT_EQ(params.args[2].str, "first");
  EXPECT_TRUE(params.namedIds.empty());
}

// With upper case sorting first, the ids are CheckMinSys 1, echo 2, getProperty 3, keepCallback 4
// and setProperty 5, numbers the later tests use directly.
TEST_F(BridgeDispatch, MethodIdsFollowTheSortedNamesUpperCaseFirst) {
  const std::vector<std::string> names = TestTable::SortedNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::int32_t id = 0;
    EXPECT_EQ(bridge_.GetDispID(names[i], 0, id), S_OK) << names[i];
    EXPECT_EQ(id, static_cast<std::int32_t>(i + 1)) << names[i];
  }
}

struct NamesCase {
  std::vector<std::string> names;
  std::vector<std::int32_t> ids;
  HResult hr;
};

// Lookup is case-sensitive and goes on past an unknown name. Each unknown name gets -1 while the
// others still get their ids, and a single miss makes the whole result DISP_E_UNKNOWNNAME. An
// empty list gives S_OK and no ids.
TEST_F(BridgeDispatch, GetIDsOfNamesMatchesExactlyAndLooksUpEveryName) {
  const NamesCase cases[] = {
      {{"CheckMinSys"}, {1}, S_OK},
      {{"getProperty", "nope", "setProperty"}, {3, -1, 5}, DISP_E_UNKNOWNNAME},
      {{"checkminsys"}, {-1}, DISP_E_UNKNOWNNAME},
      {{"setproperty", "echo"}, {-1, 2}, DISP_E_UNKNOWNNAME},
      {{}, {}, S_OK},
  };
  for (const NamesCase& c : cases) {
    std::vector<std::int32_t> ids;
    EXPECT_EQ(bridge_.GetIDsOfNames(c.names, ids), c.hr);
    EXPECT_EQ(ids, c.ids);
  }
}

struct DispIdCase {
  const char* name;
  unsigned flags;
  HResult hr;
  std::int32_t id;  // kExpandoIdBase: the first expando
};

TEST_F(BridgeDispatch, GetDispIDCaseRulesAndDynamicProperties) {
  std::int32_t first = 0;
  // "Colour" is the first expando made, so it takes kExpandoIdBase.
  ASSERT_EQ(bridge_.GetDispID("Colour", fdexNameEnsure, first), S_OK);
  ASSERT_EQ(first, kExpandoIdBase);
  // No flags means case-sensitive, the same as fdexNameCaseSensitive. fdexNameNoDynamicProperties
  // hides expandos but not methods, and together with fdexNameEnsure it refuses to make a new one.
  // A miss writes -1 into the id.
  const DispIdCase cases[] = {
      {"getProperty", 0, S_OK, 3},
      {"GETPROPERTY", fdexNameCaseInsensitive, S_OK, 3},
      {"GETPROPERTY", 0, DISP_E_UNKNOWNNAME, -1},
      {"GETPROPERTY", fdexNameCaseSensitive, DISP_E_UNKNOWNNAME, -1},
      {"Colour", 0, S_OK, kExpandoIdBase},
      {"colour", 0, DISP_E_UNKNOWNNAME, -1},
      {"colour", fdexNameCaseInsensitive, S_OK, kExpandoIdBase},
      {"Colour", fdexNameNoDynamicProperties, DISP_E_UNKNOWNNAME, -1},
      {"fresh", fdexNameEnsure | fdexNameNoDynamicProperties, DISP_E_UNKNOWNNAME, -1},
      {"getProperty", fdexNameNoDynamicProperties, S_OK, 3},
  };
  for (const DispIdCase& c : cases) {
    std::int32_t id = 0;
    EXPECT_EQ(bridge_.GetDispID(c.name, c.flags, id), c.hr) << c.name << " " << c.flags;
    EXPECT_EQ(id, c.id) << c.name << " " << c.flags;
  }
  // The refused "fresh" was not added.
  std::int32_t id = 0;
  EXPECT_EQ(bridge_.GetDispID("fresh", 0, id), DISP_E_UNKNOWNNAME);
}

struct KindCase {
  const char* method;
  int kind;
  HResult hr;
};

// The call's kind must equal the declared kind exactly. setProperty declares 1, a method call, so
// adding the get bit is refused too. A refused call leaves the store at "before".
TEST_F(BridgeDispatch, AMethodCalledWithAnotherKindIsNotFoundAndDoesNothing) {
  const KindCase cases[] = {
      {"setProperty", DISPATCH_METHOD | DISPATCH_PROPERTYGET, DISP_E_MEMBERNOTFOUND},
      {"setProperty", DISPATCH_PROPERTYGET, DISP_E_MEMBERNOTFOUND},
      {"setProperty", DISPATCH_METHOD, S_OK},
  };
  for (const KindCase& c : cases) {
    store().Set("k", "before");
    std::int32_t id = 0;
    ASSERT_EQ(bridge_.GetDispID(c.method, 0, id), S_OK);
    Variant result;
    EXPECT_EQ(bridge_.Invoke(id, c.kind, Args({Variant::String("k"), Variant::String("after")}), &result), c.hr);
    EXPECT_EQ(store().Get("k"), c.hr == S_OK ? "after" : "before") << c.kind;
  }
  // getProperty declares 3. A plain method call is refused and leaves the result empty, while a
  // method plus get call succeeds.
  std::int32_t get = 0;
  ASSERT_EQ(bridge_.GetDispID("getProperty", 0, get), S_OK);
  Variant result;
  EXPECT_EQ(bridge_.Invoke(get, DISPATCH_METHOD, Args({Variant::String("k")}), &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(result.type, VT_EMPTY);
  EXPECT_EQ(bridge_.Invoke(get, DISPATCH_METHOD | DISPATCH_PROPERTYGET, Args({Variant::String("k")}), &result), S_OK);
  EXPECT_EQ(result.str, "after");
}

TEST_F(BridgeDispatch, AcceptedCallKindIsWhatEachMethodDeclared) {
  const std::pair<const char*, int> cases[] = {
      {"CheckMinSys", 3}, {"echo", 0}, {"getProperty", 3}, {"keepCallback", 1}, {"setProperty", 1}};
  for (const auto& [name, kind] : cases) {
    std::int32_t id = 0;
    ASSERT_EQ(bridge_.GetDispID(name, 0, id), S_OK);
    EXPECT_EQ(bridge_.AcceptedCallKind(id), kind) << name;
  }
  // Only ids 1 to 5 are methods; 0, 6 and any expando id give -1.
  EXPECT_EQ(bridge_.AcceptedCallKind(0), -1);
  EXPECT_EQ(bridge_.AcceptedCallKind(6), -1);
  EXPECT_EQ(bridge_.AcceptedCallKind(kExpandoIdBase), -1);
}

// Ids that name no method, including negative ones, give DISP_E_MEMBERNOTFOUND.
TEST_F(BridgeDispatch, IdsThatNameNoMethodAreNotFound) {
  for (std::int32_t id : {0, 6, -1, 1000}) {
    Variant result;
    EXPECT_EQ(bridge_.Invoke(id, DISPATCH_METHOD, DispParams{}, &result), DISP_E_MEMBERNOTFOUND) << id;
  }
}

// A null result pointer is accepted, and the store still changes.
TEST_F(BridgeDispatch, AMethodWithoutAResultStillDoesItsWork) {
  std::int32_t id = 0;
  ASSERT_EQ(bridge_.GetDispID("setProperty", 0, id), S_OK);
  EXPECT_EQ(bridge_.InvokeEx(id, DISPATCH_METHOD, Args({Variant::String("n"), Variant::String("v")}), nullptr), S_OK);
  EXPECT_EQ(store().Get("n"), "v");
}

struct ParamCase {
  const char* what;
  DispParams params;
  HResult hr;
  const char* record;
};

TEST_F(BridgeDispatch, ArgumentChecksRefuseAndLogTheirRecord) {
  // A named id makes the call a bad count whatever the arguments are.
  DispParams named = Args({Variant::String("a"), Variant::String("b")});
  named.namedIds.push_back(0);
  // A record gives the failing argument's reversed index, its type code and the code expected. The
  // value is index 0 and the name index 1; the protocol tests show an integer as type 3, a real as
  // 5 and a string as 8.
  const ParamCase cases[] = {
      {"a number as the value", Args({Variant::String("k"), Variant::Int(5)}), DISP_E_TYPEMISMATCH,
       "CheckParamTypes -- DISP_E_TYPEMISMATCH 0: 3 (expected 8)"},
      {"a number as the name", Args({Variant::Real(1.5), Variant::String("v")}), DISP_E_TYPEMISMATCH,
       "CheckParamTypes -- DISP_E_TYPEMISMATCH 1: 5 (expected 8)"},
      {"one argument", Args({Variant::String("k")}), DISP_E_BADPARAMCOUNT,
       "CheckParamTypes -- DISP_E_BADPARAMCOUNT"},
      {"three arguments", Args({Variant::String("k"), Variant::String("v"), Variant::String("w")}),
       DISP_E_BADPARAMCOUNT, "CheckParamTypes -- DISP_E_BADPARAMCOUNT"},
      {"named arguments", named, DISP_E_BADPARAMCOUNT, "CheckParamTypes -- DISP_E_BADPARAMCOUNT"},
  };
  std::int32_t id = 0;
  ASSERT_EQ(bridge_.GetDispID("setProperty", 0, id), S_OK);
  for (const ParamCase& c : cases) {
    EXPECT_EQ(bridge_.Invoke(id, DISPATCH_METHOD, c.params, nullptr), c.hr) << c.what;
    const std::string log = LogText();
    // Takes the text from the last '[' on, the level tag of the newest record; the search starts
    // before the final newline.
    const std::string lastLine = log.substr(log.rfind('[', log.size() - 2));
    EXPECT_NE(lastLine.find(std::string("DEBUG] ") + c.record + "\n"), std::string::npos)
        << c.what << ": " << lastLine;
  }
  // Every case was refused, so none reached the store.
  EXPECT_EQ(store().Snapshot().count("k"), 0u);
}

TEST_F(BridgeDispatch, AnExpandoIsSetReadDeletedAndRevivedEmptyUnderItsId) {
  std::int32_t id = 0;
  ASSERT_EQ(bridge_.GetDispID("answer", fdexNameEnsure, id), S_OK);
  ASSERT_EQ(bridge_.InvokeEx(id, DISPATCH_PROPERTYPUT, PutArg(Variant::Int(1)), nullptr), S_OK);
  Variant value;
  ASSERT_EQ(bridge_.InvokeEx(id, DISPATCH_PROPERTYGET, DispParams{}, &value), S_OK);
  EXPECT_EQ(value.type, VT_I4);
  EXPECT_EQ(value.i4, 1);

  // After a delete by name, a plain lookup of the name fails and writes -1, and calls on the old
  // id fail as unknown.
  EXPECT_EQ(bridge_.DeleteMemberByName("answer", 0), S_OK);
  std::int32_t again = 0;
  EXPECT_EQ(bridge_.GetDispID("answer", 0, again), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(again, -1);
  Variant gone;
  EXPECT_EQ(bridge_.InvokeEx(id, DISPATCH_PROPERTYGET, DispParams{}, &gone), DISP_E_UNKNOWNNAME);

  // Ensuring the name again revives the same row and id with its value cleared. revived is preset
  // to 7, so the VT_EMPTY answer shows it was overwritten.
  EXPECT_EQ(bridge_.GetDispID("answer", fdexNameEnsure, again), S_OK);
  EXPECT_EQ(again, id);
  Variant revived = Variant::Int(7);
  ASSERT_EQ(bridge_.InvokeEx(id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, DispParams{}, &revived), S_OK);
  EXPECT_EQ(revived.type, VT_EMPTY);
}

// Row i gets kExpandoIdBase + i. Reading every row back after the growth checks that no row moved
// or lost its value.
TEST_F(BridgeDispatch, ExpandoRowsKeepTheirIdsAndValuesAsTheyGrowInBlocks) {
  constexpr int kRows = 100;  // more than three blocks
  for (int i = 0; i < kRows; ++i) {
    std::int32_t id = 0;
    ASSERT_EQ(bridge_.GetDispID("p" + std::to_string(i), fdexNameEnsure, id), S_OK);
    ASSERT_EQ(id, kExpandoIdBase + i);
    ASSERT_EQ(bridge_.InvokeEx(id, DISPATCH_PROPERTYPUT, PutArg(Variant::String(std::to_string(i))), nullptr), S_OK);
  }
  for (int i = 0; i < kRows; ++i) {
    Variant value;
    ASSERT_EQ(bridge_.InvokeEx(kExpandoIdBase + i, DISPATCH_PROPERTYGET, DispParams{}, &value), S_OK);
    EXPECT_EQ(value.str, std::to_string(i));
  }
}

struct ExpandoCallCase {
  const char* what;
  int kind;
  DispParams params;
  HResult hr;
};

TEST_F(BridgeDispatch, ExpandoCallKindsAreTestedInOrder) {
  std::int32_t id = 0;
  ASSERT_EQ(bridge_.GetDispID("v", fdexNameEnsure, id), S_OK);
  ASSERT_EQ(bridge_.InvokeEx(id, DISPATCH_PROPERTYPUT, PutArg(Variant::String("x")), nullptr), S_OK);
  DispParams unnamedPut;
  unnamedPut.args.push_back(Variant::Int(1));
  DispParams twoPut = PutArg(Variant::Int(1));
  twoPut.args.push_back(Variant::Int(2));
  // A get with arguments is a bad count; with method and get both set, the get rule is applied
  // first. A put needs exactly one value named DISPID_PROPERTYPUT, and an unnamed value gives
  // DISP_E_PARAMNOTFOUND. Calling a string as a method succeeds. A kind with no known bit, such as
  // 0 or 16, gives E_NOTIMPL.
  const ExpandoCallCase cases[] = {
      {"get with an argument", DISPATCH_PROPERTYGET, Args({Variant::Int(1)}), DISP_E_BADPARAMCOUNT},
      {"method and get with an argument", DISPATCH_METHOD | DISPATCH_PROPERTYGET, Args({Variant::Int(1)}),
       DISP_E_BADPARAMCOUNT},
      {"put without a name", DISPATCH_PROPERTYPUT, unnamedPut, DISP_E_PARAMNOTFOUND},
      {"put of two", DISPATCH_PROPERTYPUT, twoPut, DISP_E_BADPARAMCOUNT},
      {"put of nothing", DISPATCH_PROPERTYPUTREF, DispParams{}, DISP_E_BADPARAMCOUNT},
      {"call of a string", DISPATCH_METHOD, Args({Variant::Int(1)}), S_OK},
      {"no kind", 0, DispParams{}, E_NOTIMPL},
      {"an unknown kind", 16, DispParams{}, E_NOTIMPL},
  };
  for (const ExpandoCallCase& c : cases) {
    Variant result;
    EXPECT_EQ(bridge_.InvokeEx(id, c.kind, c.params, &result), c.hr) << c.what;
  }
  Variant value;
  ASSERT_EQ(bridge_.InvokeEx(id, DISPATCH_PROPERTYGET, DispParams{}, &value), S_OK);
  EXPECT_EQ(value.str, "x");  // no refused put changed it
  // Only one expando was made, so the next id has no row.
  EXPECT_EQ(bridge_.InvokeEx(kExpandoIdBase + 1, DISPATCH_PROPERTYGET, DispParams{}, &value), DISP_E_UNKNOWNNAME);
}

TEST_F(BridgeDispatch, AnExpandoHoldingAFunctionIsCalledAsAMethodOnly) {
  auto function = std::make_shared<RecordingFunction>();
  std::int32_t id = 0;
  ASSERT_EQ(bridge_.GetDispID("cb", fdexNameEnsure, id), S_OK);
  // The function is stored by a put-by-reference, in the same named form as a put.
  ASSERT_EQ(bridge_.InvokeEx(id, DISPATCH_PROPERTYPUTREF, PutArg(Variant::Function(function)), nullptr), S_OK);

  Variant result;
  // The function gets the arguments reversed, "two" first, and its 42 becomes the call's result.
  EXPECT_EQ(bridge_.InvokeEx(id, DISPATCH_METHOD, Args({Variant::Int(1), Variant::String("two")}), &result), S_OK);
  EXPECT_EQ(function->invocations, 1);
  ASSERT_EQ(function->lastArgs.args.size(), 2u);
  EXPECT_EQ(function->lastArgs.args[0].str, "two");
  EXPECT_EQ(result.i4, 42);

  Variant got;
  // With the get bit set the function is returned, not called, so the count stays at 1.
  EXPECT_EQ(bridge_.InvokeEx(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, DispParams{}, &got), S_OK);
  EXPECT_EQ(function->invocations, 1);
  EXPECT_EQ(got.type, VT_DISPATCH);
  EXPECT_EQ(got.function, function);

  // Deleting the row lets go of the function.
  got.Clear();
  EXPECT_EQ(bridge_.DeleteMemberByDispID(id), S_OK);
  // A count of 1 means that neither the bridge row nor got still holds the function.
  EXPECT_EQ(function.use_count(), 1);
}

// Methods cannot be deleted: the answer is S_FALSE and the method remains. Deleting by id a row
// that was never made is S_OK, while an unknown name gives DISP_E_UNKNOWNNAME.
TEST_F(BridgeDispatch, DeletingMethodsAndUnknownRows) {
  EXPECT_EQ(bridge_.DeleteMemberByName("getProperty", 0), S_FALSE);
  EXPECT_EQ(bridge_.DeleteMemberByDispID(1), S_FALSE);
  EXPECT_EQ(bridge_.DeleteMemberByDispID(kExpandoIdBase + 5), S_OK);
  EXPECT_EQ(bridge_.DeleteMemberByName("never", 0), DISP_E_UNKNOWNNAME);
  std::int32_t id = 0;
  EXPECT_EQ(bridge_.GetDispID("getProperty", 0, id), S_OK);
}

TEST_F(BridgeDispatch, AttachSetsTheProgressCounters) {
  HtmlExternal other;
  store().Set("downloadTotal", "77");
  store().Set("installCurrent", "5");
  // Attaching a second bridge resets both totals to 1 and both currents to 0, overwriting the
  // stored 77 and 5, and makes the table point at the new bridge.
  other.Attach(table_);
  EXPECT_EQ(store().Get("downloadTotal"), "1");
  EXPECT_EQ(store().Get("downloadCurrent"), "0");
  EXPECT_EQ(store().Get("installTotal"), "1");
  EXPECT_EQ(store().Get("installCurrent"), "0");
  EXPECT_EQ(table_.bridge(), &other);
}

struct ProgressCase {
  std::uint64_t index;
  std::uint64_t count;
  const char* current;
  const char* total;
};

TEST_F(BridgeDispatch, TheUnpackSinkReportsATenthOfTheIndex) {
  // installCurrent is the index divided by ten, rounded down: 9 gives 0 and 1239 gives 123.
  // installTotal is the count as given, and values past 32 bits pass unchanged.
  const ProgressCase cases[] = {
      {0, 1, "0", "1"}, {9, 100, "0", "100"}, {10, 100, "1", "100"}, {1239, 5000, "123", "5000"},
      {50000000000ull, 60000000000ull, "5000000000", "60000000000"},
  };
  for (const ProgressCase& c : cases) {
    bridge_.Progress(c.index, c.count);
    EXPECT_EQ(store().Get("installCurrent"), c.current) << c.index;
    EXPECT_EQ(store().Get("installTotal"), c.total) << c.index;
  }
}

TEST_F(BridgeDispatch, TheUnpackSinkKeepsTheSystemStatusOfAnError) {
  // Each errno is turned into the status paired with it, read back through lastUnpackError.
  const std::pair<int, int> cases[] = {{ENOSPC, 112}, {ENOENT, 2}, {EACCES, 5}};
  for (const auto& [error, status] : cases) {
    bridge_.Error(error);
    EXPECT_EQ(bridge_.lastUnpackError(), status) << error;
  }
}

}  // namespace
}  // namespace stubframework::htmlui::testing
