/*
 * Drives protocol::HandleRequest with JSON text, as the page's bridge script sends it, against the
 * fixture's bridge through one Session. A request names an op and its fields. The reply carries hr
 * and, depending on the op, an id, kind, ids, result or a call for the page to make. Arguments
 * travel as {type, value} or {type, handle} objects and come back with numeric type codes. The
 * tests pin the reply shapes, the number conversions, the refusal of malformed input and the
 * handing back of function calls to the page.
 */
#include "stub/htmlui/bridgeprotocol.h"

#include <nlohmann/json.hpp>

#include "testtable.h"

namespace stubframework::htmlui::testing {
namespace {

using nlohmann::json;

// Stands in for a page object: it only remembers its handle and ignores calls.
class FakePageObject : public protocol::PageObject {
 public:
  explicit FakePageObject(std::int64_t handle) : handle_(handle) {}
  std::int64_t handle() const override { return handle_; }
  void Call(std::int32_t, std::int32_t, std::int32_t) override {}

 private:
  std::int64_t handle_;
};

class BridgeProtocol : public BridgeFixture {
 protected:
  // Both parse the reply, so a reply that is not JSON throws and fails the test.
  json Send(const json& request) { return json::parse(protocol::HandleRequest(request.dump(), session_)); }
  json SendText(const std::string& text) { return json::parse(protocol::HandleRequest(text, session_)); }

  // The method's id through the protocol, with the kind it accepts.
  json Look(const std::string& name, unsigned flags = 0) {
    return Send({{"op", "getDispID"}, {"name", name}, {"flags", flags}});
  }
  // The named field is sent only when ids are given, so most requests have none.
  json Invoke(std::int32_t id, int kind, std::vector<json> args, std::vector<std::int32_t> named = {}) {
    json request = {{"op", "invokeEx"}, {"id", id}, {"kind", kind}, {"args", json(std::move(args))}};
    if (!named.empty()) request["named"] = named;
    return Send(request);
  }
  // Looks the method up first. A declared kind of 0, as echo has, is sent as 1, a plain method
  // call; any other kind is sent as declared.
  json Call(const std::string& method, std::vector<json> args) {
    const json found = Look(method);
    return Invoke(found["id"].get<std::int32_t>(), found.value("kind", 1) == 0 ? 1 : found["kind"].get<int>(),
                  std::move(args));
  }

  std::vector<std::string> callbackErrors_;
  // Handles become FakePageObjects, and callback errors are collected in callbackErrors_. bridge_
  // belongs to the base fixture, so it exists before session_ is built.
  protocol::Session session_{bridge_, [](std::int64_t h) { return std::make_shared<FakePageObject>(h); },
                             [this](std::string_view m) { callbackErrors_.emplace_back(m); }};
};

// A script string argument in its wire form.
json Str(const std::string& s) { return {{"type", "string"}, {"value", s}}; }

// Methods answer with their kind. An unknown name answers id -1 with no kind. A new expando
// answers its id, the first expando id, also with no kind.
TEST_F(BridgeProtocol, GetDispIDNamesTheMethodsKind) {
  EXPECT_EQ(Look("getProperty"), json::parse(R"({"hr":0,"id":3,"kind":3})"));
  EXPECT_EQ(Look("setProperty"), json::parse(R"({"hr":0,"id":5,"kind":1})"));
  EXPECT_EQ(Look("echo"), json::parse(R"({"hr":0,"id":2,"kind":0})"));
  EXPECT_EQ(Look("nothing"), json::parse(R"({"hr":-2147352570,"id":-1})"));
  EXPECT_EQ(Look("fresh", fdexNameEnsure), json::parse(R"({"hr":0,"id":-2147483648})"));
}

TEST_F(BridgeProtocol, PropertiesGoThroughTheMethods) {
  // setProperty answers an empty result (type 0), getProperty a string (8) and CheckMinSys a
  // boolean (11).
  EXPECT_EQ(Call("setProperty", {Str("colour"), Str("blau")}), json::parse(R"({"hr":0,"result":{"type":0}})"));
  EXPECT_EQ(Call("getProperty", {Str("colour")}), json::parse(R"({"hr":0,"result":{"type":8,"value":"blau"}})"));
  EXPECT_EQ(Call("CheckMinSys", {}), json::parse(R"({"hr":0,"result":{"type":11,"value":true}})"));
}

// A refused call answers hr alone with no result, and the check's record still reaches the log.
TEST_F(BridgeProtocol, AFailedCallAnswersItsResultCodeOnly) {
  const json reply = Call("setProperty", {Str("k"), {{"type", "number"}, {"value", 5}}});
  EXPECT_EQ(reply, json::parse(R"({"hr":-2147352571})"));  // 0x80020005
  EXPECT_NE(LogText().find("CheckParamTypes -- DISP_E_TYPEMISMATCH 0: 3 (expected 8)"), std::string::npos);
  // getProperty (id 3) called with kind 1 alone does not match its declared kind 3.
  EXPECT_EQ(Invoke(3, 1, {Str("k")})["hr"], static_cast<std::int32_t>(DISP_E_MEMBERNOTFOUND));
}

struct TypeCase {
  const char* argument;  // as the page sends it
  const char* result;    // as echo gives it back
};

TEST_F(BridgeProtocol, ArgumentsCarryTheirScriptTypes) {
  // Each argument goes through echo (id 2) and back. An integral number within 32 bits comes back
  // as type 3, even when written 3.0 or 1e3; one outside that range or with a fraction comes back
  // as type 5. NaN and infinities travel as strings. null and undefined keep only their type, and
  // functions and objects keep their handle.
  const TypeCase cases[] = {
      {R"({"type":"string","value":"x"})", R"({"type":8,"value":"x"})"},
      {R"({"type":"string","value":""})", R"({"type":8,"value":""})"},
      {R"({"type":"number","value":5})", R"({"type":3,"value":5})"},
      {R"({"type":"number","value":-2147483648})", R"({"type":3,"value":-2147483648})"},
      {R"({"type":"number","value":2147483647})", R"({"type":3,"value":2147483647})"},
      {R"({"type":"number","value":2147483648})", R"({"type":5,"value":2147483648.0})"},
      {R"({"type":"number","value":-2147483649})", R"({"type":5,"value":-2147483649.0})"},
      {R"({"type":"number","value":3.0})", R"({"type":3,"value":3})"},
      {R"({"type":"number","value":1e3})", R"({"type":3,"value":1000})"},
      {R"({"type":"number","value":1.5})", R"({"type":5,"value":1.5})"},
      {R"({"type":"number","value":1e300})", R"({"type":5,"value":1e300})"},
      {R"({"type":"number","value":"NaN"})", R"({"type":5,"value":"NaN"})"},
      {R"({"type":"number","value":"-Infinity"})", R"({"type":5,"value":"-Infinity"})"},
      {R"({"type":"boolean","value":false})", R"({"type":11,"value":false})"},
      {R"({"type":"null"})", R"({"type":1})"},
      {R"({"type":"undefined"})", R"({"type":0})"},
      {R"({"type":"function","handle":9007199254740991})", R"({"type":9,"handle":9007199254740991})"},
      {R"({"type":"object","handle":12})", R"({"type":13,"handle":12})"},
  };
  for (const TypeCase& c : cases) {
    const json reply = Invoke(2, 1, {json::parse(c.argument)});
    EXPECT_EQ(reply, json({{"hr", 0}, {"result", json::parse(c.result)}})) << c.argument;
  }
}

TEST_F(BridgeProtocol, MalformedRequestsAreRefusedWithoutEffect) {
  // Each text is refused with the same hr before anything runs. The causes: bad JSON or shape, an
  // unknown op, missing or wrongly typed fields, negative flags, an unknown argument type, more
  // named ids than arguments, an id beyond 32 bits, or a lone surrogate in a string.
  const char* cases[] = {
      "",
      "not json",
      "[1,2]",
      R"({"op":"launch"})",
      R"({"op":"getDispID","flags":0})",
      R"({"op":"getDispID","name":"x","flags":-1})",
      R"({"op":"getDispID","name":5,"flags":0})",
      R"({"op":"invokeEx","id":5,"kind":1})",
      R"({"op":"invokeEx","id":5,"kind":1,"args":{}})",
      R"({"op":"invokeEx","id":5,"kind":1,"args":[{"type":"string","value":"k"},{"type":"date"}]})",
      R"({"op":"invokeEx","id":5,"kind":1,"args":[{"type":"string","value":"k"},{"type":"string","value":7}]})",
      R"({"op":"invokeEx","id":5,"kind":1,"args":[{"type":"string","value":"k"},{"type":"number","value":"many"}]})",
      R"({"op":"invokeEx","id":5,"kind":1,"args":[{"type":"string","value":"k"},{"type":"string","value":"v"}],"named":[1,2,3]})",
      R"({"op":"invokeEx","id":4294967296,"kind":1,"args":[]})",
      R"({"op":"invokeEx","id":5,"kind":1,"args":[{"type":"string","value":"k"},{"type":"string","value":"\ud800"}]})",
      R"({"op":"getIDsOfNames","names":[1]})",
      R"({"op":"deleteMember"})",
  };
  for (const char* text : cases) {
    EXPECT_EQ(SendText(text), json::parse(R"({"hr":-2147024809})")) << text;
  }
  std::vector<json> tooMany;
  // kMaxArguments + 1 arguments, one past the limit.
  for (std::size_t i = 0; i <= protocol::kMaxArguments; ++i) tooMany.push_back(Str("a"));
  EXPECT_EQ(Invoke(2, 1, tooMany)["hr"], -2147024809);
  // None of the setProperty requests among the cases stored k.
  EXPECT_TRUE(store().Snapshot().count("k") == 0);
}

TEST_F(BridgeProtocol, GetIDsOfNamesAndDeleteMember) {
  // The ids line up with the names, the unknown one gets -1, and the one miss sets hr for the
  // whole reply.
  EXPECT_EQ(Send({{"op", "getIDsOfNames"}, {"names", {"echo", "x", "CheckMinSys"}}}),
            json::parse(R"({"hr":-2147352570,"ids":[2,-1,1]})"));
  const std::int32_t id = Look("tmp", fdexNameEnsure)["id"];
  EXPECT_EQ(Send({{"op", "deleteMember"}, {"name", "tmp"}, {"flags", 0}})["hr"], 0);
  EXPECT_EQ(Look("tmp")["hr"], static_cast<std::int32_t>(DISP_E_UNKNOWNNAME));
  // Deleting a method (id 1) answers hr 1 and leaves the method in place. Deleting the expando by
  // id after its name was deleted answers 0.
  EXPECT_EQ(Send({{"op", "deleteMember"}, {"id", 1}})["hr"], 1);
  EXPECT_EQ(Send({{"op", "deleteMember"}, {"id", id}})["hr"], 0);
}

TEST_F(BridgeProtocol, AnExpandoFunctionCalledAsAMethodIsHandedBackToThePage) {
  const std::int32_t id = Look("cb", fdexNameEnsure)["id"];
  // A put of a function handle, named DISPID_PROPERTYPUT as a put must be.
  EXPECT_EQ(Invoke(id, DISPATCH_PROPERTYPUT, {{{"type", "function"}, {"handle", 77}}}, {DISPID_PROPERTYPUT})["hr"], 0);
  // The bridge does not run the page function itself. The reply carries an empty result and the
  // call, with its handle and its arguments in script order, for the page to make.
  EXPECT_EQ(Invoke(id, DISPATCH_METHOD, {{{"type", "number"}, {"value", 1}}, Str("two")}),
            json::parse(R"({"hr":0,"result":{"type":0},
                            "call":{"handle":77,"args":[{"type":3,"value":1},{"type":8,"value":"two"}]}})"));
  EXPECT_EQ(Invoke(id, DISPATCH_PROPERTYGET, {}),
            json::parse(R"({"hr":0,"result":{"type":9,"handle":77}})"));
  // Outside a request of the page there is nobody to hand the call to.
  std::shared_ptr<ScriptFunction> function = session_.makeObject(5);
  Variant result;
  EXPECT_EQ(function->Invoke(DispParams{}, &result), plat::kEFail);
}

TEST_F(BridgeProtocol, AMethodKeepsThePagesFunction) {
  EXPECT_EQ(Call("keepCallback", {{{"type", "function"}, {"handle", 31}}})["hr"], 0);
  // The kept function is the session's page object for handle 31.
  auto* kept = dynamic_cast<protocol::PageObject*>(table_.kept.get());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->handle(), 31);
  // keepCallback checks for a function; an object handle is a type mismatch.
  EXPECT_EQ(Call("keepCallback", {{{"type", "object"}, {"handle", 32}}})["hr"],
            static_cast<std::int32_t>(DISP_E_TYPEMISMATCH));
}

TEST_F(BridgeProtocol, TenMegabyteStringsPassBothWays) {
  std::string big(10u << 20, 'a');
  // Every 4099th byte is changed, so a shifted or truncated copy would not compare equal.
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('A' + i % 26);
  big += "\xE2\x82\xAC\"\\\n";  // a euro sign and characters JSON escapes
  ASSERT_EQ(Call("setProperty", {Str("big"), Str(big)})["hr"], 0);
  EXPECT_EQ(store().Get("big"), big);
  const json reply = Call("getProperty", {Str("big")});
  ASSERT_EQ(reply["hr"], 0);
  EXPECT_TRUE(reply["result"]["value"] == big);
}

TEST_F(BridgeProtocol, TextThatIsNotUtf8ReachesThePageReplaced) {
  // 0xFF is not valid UTF-8. It comes back as the replacement character U+FFFD, encoded EF BF BD,
  // while the bytes around it stay as they were.
  store().Set("raw", "a\xFF" "b");
  const json reply = Call("getProperty", {Str("raw")});
  EXPECT_EQ(reply["result"]["value"], "a\xEF\xBF\xBD" "b");
}

TEST_F(BridgeProtocol, AThrowingCallbackIsReported) {
  // callbackError passes the message to the session's handler and answers hr 0.
  EXPECT_EQ(Send({{"op", "callbackError"}, {"message", "TypeError: x is undefined"}})["hr"], 0);
  EXPECT_EQ(callbackErrors_, std::vector<std::string>{"TypeError: x is undefined"});
}

}  // namespace
}  // namespace stubframework::htmlui::testing
