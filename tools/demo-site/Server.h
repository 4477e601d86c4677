#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <string>

// The demo site's HTTP/1.1 server: GET and HEAD, keep-alive, each connection on its own strand.
namespace vantrel::demosite {

class Server {
public:
    // Binds 127.0.0.1:port (0 picks a free one) and listens; throws boost::system::system_error when
    // the port cannot be had. An empty host name means "127.0.0.1:PORT" in the pages' links.
    Server(boost::asio::io_context& context, unsigned short port, std::string hostName);

    unsigned short port() const { return m_port; }
    const std::string& hostName() const { return m_hostName; }

    // Starts accepting; the connections are served while the io_context runs.
    void start();

private:
    void accept() noexcept;
    void onAccept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket) noexcept;

    boost::asio::io_context& m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retryTimer;
    unsigned short m_port = 0;
    std::string m_hostName;
};

} // namespace vantrel::demosite
