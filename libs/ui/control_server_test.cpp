// The control channel's wire protocol over real loopback connections, with a
// stand-in interface thread that answers requests.
#include "ui/control_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/ui_app.hpp"

namespace quillery::ui::control {
namespace {

using namespace std::chrono_literals;
using testing::UiConnection;

// Answers every request with its method and params, or an error for "fail";
// "hold" is never answered (the sender is dropped after a while).
class Interface {
public:
    explicit Interface(ServeLimits limits = {}) {
        channel_ = std::make_shared<RequestChannel>();
        auto served = serve(ControlClient(channel_, [] {}), limits);
        EXPECT_TRUE(served.has_value());
        if (served) served_ = *served;
        thread_ = std::thread([this] { loop(); });
    }
    ~Interface() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t port() const { return served_.port; }
    const std::string& token() const { return served_.token; }
    std::string auth_line(const std::string& token) const {
        return Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "auth"}, {"params", {{"token", token}}}}.dump() + "\n";
    }
    std::unique_ptr<UiConnection> authenticated() {
        auto c = std::make_unique<UiConnection>(port(), 5s);
        c->send_raw(auth_line(token()));
        auto a = c->read_answer(5s);
        EXPECT_TRUE(a && a->contains("result"));
        return c;
    }

private:
    void loop() {
        while (!stop_) {
            while (auto r = channel_->try_pop()) {
                if (r->method == "fail")
                    r->reply.send(ErrorText{"it failed"});
                else if (r->method != "hold")
                    r->reply.send(Json{{"method", r->method}, {"params", r->params}});
            }
            std::this_thread::sleep_for(1ms);
        }
    }
    std::shared_ptr<RequestChannel> channel_;
    Served served_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

TEST(ControlServer, TokenIs32LowerCaseHexDigits) {
    Interface ui;
    ASSERT_EQ(ui.token().size(), 32u);
    for (char c : ui.token()) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
    EXPECT_NE(ui.port(), 0);
}

TEST(ControlServer, AuthenticatesThenServesRequestsInOrder) {
    Interface ui;
    UiConnection c(ui.port(), 5s);
    ASSERT_TRUE(c.send_raw(ui.auth_line(ui.token())));
    auto a = c.read_answer(5s);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->dump(), R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})");
    // Two requests in one write, answered in order; ids of any type are echoed.
    c.send_raw(R"({"method":"one","id":{"x":[1]}})" "\n" R"({"method":"two","params":[1,2]})" "\r\n");
    auto one = c.read_answer(5s), two = c.read_answer(5s);
    ASSERT_TRUE(one && two);
    EXPECT_EQ((*one)["id"], Json({{"x", {1}}}));
    EXPECT_EQ((*one)["result"]["method"], "one");
    EXPECT_EQ((*two)["id"], nullptr);
    EXPECT_EQ((*two)["result"]["params"], Json({1, 2}));
    // The interface's error text; a second auth goes to the interface too.
    auto failed = c.request("fail", nullptr, 5s);
    EXPECT_EQ(failed->dump(), R"({"error":{"code":-32000,"message":"it failed"},"id":1,"jsonrpc":"2.0"})");
    EXPECT_EQ((*c.request("auth", {{"token", "x"}}, 5s))["result"]["method"], "auth");
}

TEST(ControlServer, RefusesBeforeAuthenticationAndCloses) {
    Interface ui;
    std::string wrong = ui.token();
    wrong[5] = wrong[5] == 'a' ? 'b' : 'a';
    const struct {
        std::string line;
        int code;
        Json id;
    } cases[] = {
        {R"({"method":"ui.state","id":7})" "\n", -32001, 7},
        {ui.auth_line(wrong), -32001, 1},
        {ui.auth_line(ui.token() + "0"), -32001, 1},
        {R"({"method":"auth","id":2})" "\n", -32001, 2},
        {"not json\n", -32700, nullptr},
        {"[1e999999]\n", -32700, nullptr},
        {std::string(4097, 'x'), -32600, nullptr},
        {std::string(4096, ' ') + "\r\n", -32600, nullptr},
    };
    for (const auto& c : cases) {
        UiConnection conn(ui.port(), 5s);
        conn.send_raw(c.line);
        auto a = conn.read_answer(5s);
        ASSERT_TRUE(a) << c.line.substr(0, 40);
        EXPECT_EQ((*a)["error"]["code"], c.code) << a->dump();
        EXPECT_EQ((*a)["id"], c.id);
        if (c.code == -32001) {
            EXPECT_EQ((*a)["error"]["message"], "authenticate first: auth {token}");
        }
        if (c.code == -32600) {
            EXPECT_EQ((*a)["error"]["message"], "request line longer than 4096 bytes before auth");
        }
        EXPECT_TRUE(conn.closed_by_server(5s));
    }
}

TEST(ControlServer, LongLinesAfterAuthAndExactLimitBefore) {
    Interface ui;
    // 4096 bytes before the line feed is allowed before authentication.
    std::string line = ui.auth_line(ui.token());
    line.insert(line.size() - 2, std::string(4096 - (line.size() - 1), ' '));
    ASSERT_EQ(line.size(), 4097u);
    UiConnection c(ui.port(), 5s);
    c.send_raw(line);
    auto a = c.read_answer(5s);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->contains("result")) << a->dump();
    const std::string big(100000, 'y');
    auto b = c.request("echo", {{"text", big}}, 10s);
    ASSERT_TRUE(b);
    EXPECT_EQ((*b)["result"]["params"]["text"], big);
    // After authentication a parse error leaves the connection usable;
    // blank lines get no answer.
    c.send_raw("\n   \n{oops\n");
    auto p = c.read_answer(5s);
    ASSERT_TRUE(p);
    EXPECT_EQ((*p)["error"]["code"], -32700);
    EXPECT_TRUE((*p)["error"]["message"].get<std::string>().starts_with("parse error: "));
    EXPECT_TRUE(c.request("still", nullptr, 5s)->contains("result"));
}

TEST(ControlServer, InvalidUtf8ClosesWithoutAnswer) {
    Interface ui;
    auto c = ui.authenticated();
    c->send_raw("{\"method\":\"\xff\"}\n");
    EXPECT_FALSE(c->read_answer(2s));
}

TEST(ControlServer, AuthenticationDeadline) {
    ServeLimits limits;
    limits.auth_timeout = 300ms;
    Interface ui(limits);
    UiConnection c(ui.port(), 5s);
    auto a = c.read_answer(5s);
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)["error"]["code"], -32004);
    EXPECT_EQ((*a)["error"]["message"], "not authenticated within 0.3 s");
    // An authenticated connection stays open while idle.
    auto ok = ui.authenticated();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(ok->request("x", nullptr, 5s)->contains("result"));
}

TEST(ControlServer, TooManyWaitingConnections) {
    Interface ui;
    std::vector<std::unique_ptr<UiConnection>> waiting;
    for (int i = 0; i < 8; ++i) waiting.push_back(std::make_unique<UiConnection>(ui.port(), 5s));
    // Each of the eight holds its place once the server has accepted it; the
    // ninth is refused at once.
    std::optional<Json> refused;
    for (int attempt = 0; attempt < 50 && !refused; ++attempt) {
        UiConnection ninth(ui.port(), 5s);
        refused = ninth.read_answer(200ms);
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["error"]["code"], -32003);
    EXPECT_EQ((*refused)["id"], nullptr);
    // One authenticates: a new connection is taken again.
    waiting[0]->send_raw(ui.auth_line(ui.token()));
    ASSERT_TRUE(waiting[0]->read_answer(5s));
    UiConnection next(ui.port(), 5s);
    next.send_raw(ui.auth_line(ui.token()));
    auto a = next.read_answer(5s);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->contains("result")) << a->dump();
}

TEST(ControlServer, ClientsAtOnceGetTheirOwnAnswers) {
    Interface ui;
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            auto c = ui.authenticated();
            for (int i = 0; i < 20; ++i) {
                auto a = c->request("m" + std::to_string(t), {{"i", i}}, 10s);
                if (a && (*a)["result"]["method"] == "m" + std::to_string(t) && (*a)["result"]["params"]["i"] == i)
                    ++good;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 120);
}

TEST(ControlServer, AnswerThatNeverComesAndClosedInterface) {
    ServeLimits limits;
    limits.answer_timeout = 200ms;
    Interface ui(limits);
    auto c = ui.authenticated();
    auto a = c->request("hold", nullptr, 5s);
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)["error"]["code"], -32002);
    EXPECT_EQ((*a)["error"]["message"], "the app did not answer within 30 s");

    auto channel = std::make_shared<RequestChannel>();
    channel->close_receiver();
    ControlClient client(channel, [] {});
    auto answer = client.send("ui.state", nullptr).wait_for(1s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<ErrorText>(*answer).text, "the app has closed");
}

TEST(ControlServer, ParsesRequestsAsTheWireFormatSays) {
    std::string error;
    auto r = parse_request(R"([1,2])", &error);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "");
    EXPECT_TRUE(r->params.is_null());
    EXPECT_TRUE(r->id.is_null());
    r = parse_request(R"({"method":5,"params":{"a":1},"id":"x","jsonrpc":"1.0"})", &error);
    EXPECT_EQ(r->method, "");
    EXPECT_EQ(r->id, "x");
    EXPECT_FALSE(parse_request("{", &error));
    EXPECT_FALSE(error.empty());
    // A number too large for a double is a parse error, not a failure of the reader.
    error.clear();
    EXPECT_FALSE(parse_request("2.0e33333333333333333333333", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(wire_text(rpc_error(nullptr, -32700, "m")), "{\"error\":{\"code\":-32700,\"message\":\"m\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n");
}

} // namespace
} // namespace quillery::ui::control
