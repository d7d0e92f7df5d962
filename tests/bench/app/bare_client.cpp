// The memory reference for a hidden tray program: the least a Qt program with Corvale's duties
// at rest holds. One window with a line of text is shown once and hidden (the text stack is
// loaded), libcurl is initialised (OpenSSL with it) and one request is made; 3 s after the main
// loop starts the heap's free pages are handed back, as the program does. Prints "bare client
// ready" after the request and then idles until killed.
//   bare_client URL
#include <curl/curl.h>
#include <malloc.h>

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class TextWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x1B, 0x1E, 0x2B));
        p.setPen(Qt::white);
        p.drawText(QRect(16, 10, width() - 32, 30), Qt::AlignLeft | Qt::AlignVCenter, "Bare");
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QRect(16, 44, width() - 32, 30), Qt::AlignLeft | Qt::AlignVCenter, "client");
    }
};

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_client URL\n");
        return 2;
    }
    TextWindow window;
    window.resize(320, 90);
    window.show();
    QTimer::singleShot(500, &window, [&window] { window.hide(); });
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (CURL* easy = curl_easy_init()) {
        curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        const CURLcode code = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (code != CURLE_OK)
            std::fprintf(stderr, "bare client: %s\n", curl_easy_strerror(code));
    }
    std::printf("bare client ready\n");
    std::fflush(stdout);
    QTimer::singleShot(3000, [] { malloc_trim(0); });
    return app.exec();
}
