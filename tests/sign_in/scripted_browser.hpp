/*
 * Plays the user's side of a browser sign-in over plain HTTP. open_url notes the address and, when
 * following is on, gives a copy of it to a new thread, so the caller is free to wait for its
 * callback meanwhile. That thread runs visit, which stops quietly at the first step that yields
 * nothing usable. The mutex covers what the threads and the opener write, and the destructor joins
 * the threads so that no visit outlives the members it uses.
 */
#pragma once
// A browser stand-in for the sign-in tests on both targets: it loads the
// authorize page from the devsite, submits its form as the seeded user and
// follows the redirect to the callback listener, on a thread of its own
// (the opener returns at once, as the system's does).

#include "sign_in/fake_browser.hpp"
#include "url/url.hpp"
#include "website/url_opener.hpp"

#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace halvex::test {

struct HttpTarget {
    std::uint16_t port = 0;
    std::string path_and_query;
};

inline HttpTarget target_of(const Url& url)
{
    // The host is dropped, as requests are sent by port alone. Port 5, path /callback and query
    // code=c give 5 and "/callback?code=c"; an address without a port gives 80.
    return { url.port.value_or(80), url.path_text() + (url.query ? "?" + *url.query : "") };
}

class ScriptedBrowser final : public UrlOpener {
public:
    explicit ScriptedBrowser(bool follow = true)
        : follow_(follow)
    {
    }
    ~ScriptedBrowser() override
    {
        // Joined without holding mutex_: a visit takes it at its end and would otherwise wait
        // forever.
        for (auto& t : threads_)
            t.join();
    }
    IoResult<void> open_url(std::string_view url) override
    {
        std::lock_guard lock(mutex_);
        opened.push_back(std::string(url));
        if (follow_) threads_.emplace_back([this, u = std::string(url)] { visit(u); });
        return {};
    }
    std::vector<std::string> opened;
    std::string callback_page;  // what the listener answered

private:
    void visit(const std::string& authorize)
    {
        auto url = parse_url(authorize);
        if (!url) return;
        auto where = target_of(*url);
        std::string page = send_request(where.port,
            "GET " + where.path_and_query + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(where.port)
                + "\r\nConnection: close\r\n\r\n");
        std::smatch m;
        if (!std::regex_search(page, m, std::regex("action=\"([^\"]*)\""))) return;
        // Goes into the request line as it stands, on the same port, so the form has to give a
        // path.
        std::string action = m[1];
        std::vector<FormPair> form;
        std::regex hidden("<input type=hidden name=\"([^\"]*)\" value=\"([^\"]*)\">");
        // The page's own decision is left out, so the form carries just the "allow" added below.
        for (std::sregex_iterator it(page.begin(), page.end(), hidden), end; it != end; ++it)
            if ((*it)[1] != "decision") form.push_back({ (*it)[1], (*it)[2] });
        form.push_back({ "identifier", "demo" });
        form.push_back({ "password", "demo-password" });
        form.push_back({ "decision", "allow" });
        std::string body = form_urlencoded_serialize(form);
        std::string answer = send_request(where.port,
            "POST " + action + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(where.port)
                + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        if (!std::regex_search(answer, m, std::regex("\r\n[Ll]ocation: ([^\r]*)\r\n"))) return;
        auto back = parse_url(m[1].str());
        if (!back) return;
        auto callback = target_of(*back);
        std::string got = callback_get(callback.port, callback.path_and_query);
        std::lock_guard lock(mutex_);
        callback_page = got;
    }

    bool follow_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace halvex::test
