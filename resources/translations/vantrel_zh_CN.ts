<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CommandLine</name>
    <message>
        <source>Downloads the video behind a video page&apos;s link dropped on the logo.</source>
        <translation>下载拖放到标志上的视频页面链接所指的视频。</translation>
    </message>
    <message>
        <source>Once the start page has loaded, save a PNG of the window at &lt;path&gt; and print its path.</source>
        <translation>起始页加载完成后，将窗口的 PNG 图片保存到 &lt;path&gt;，并输出其路径。</translation>
    </message>
    <message>
        <source>End the program once the screenshot is saved.</source>
        <translation>截图保存后退出程序。</translation>
    </message>
    <message>
        <source>Show no desktop notification when a download ends.</source>
        <translation>下载结束时不显示桌面通知。</translation>
    </message>
</context>
<context>
    <name>JobControl</name>
    <message>
        <source>Please Drag URL correctly</source>
        <translation>请正确拖放网址</translation>
    </message>
    <message>
        <source>Download error, please check your internet connection and retry</source>
        <translation>下载出错，请检查网络连接后重试</translation>
    </message>
    <message>
        <source>The Break URL is not correct or too old, Please change another URL</source>
        <translation>Break 网址不正确或已过期，请换一个网址</translation>
    </message>
    <message>
        <source>Congratulation</source>
        <translation>恭喜</translation>
    </message>
    <message>
        <source>Download finished. The video is saved as %1. Do you want to open the folder to view the video?</source>
        <translation>下载完成。视频已保存为 %1。要打开文件夹查看视频吗？</translation>
    </message>
</context>
<context>
    <name>LinkHandover</name>
    <message>
        <source>Downloads the video of the link on the clipboard</source>
        <translation>下载剪贴板中链接所指的视频</translation>
    </message>
</context>
<context>
    <name>vantrel::LinkHandover</name>
    <message>
        <source>Paste link</source>
        <translation>粘贴链接</translation>
    </message>
</context>
<context>
    <name>vantrel::SkinForm</name>
    <message>
        <source>System menu</source>
        <translation>系统菜单</translation>
    </message>
    <message>
        <source>Opens the window menu; a double click closes the window</source>
        <translation>打开窗口菜单；双击则关闭窗口</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Sends the window to its taskbar button</source>
        <translation>将窗口收到它的任务栏按钮上</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Returns the window to its size before maximising</source>
        <translation>将窗口恢复为最大化之前的大小</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Makes the window fill the screen&apos;s work area</source>
        <translation>让窗口占满屏幕的工作区</translation>
    </message>
    <message>
        <source>Roll down</source>
        <translation>展开</translation>
    </message>
    <message>
        <source>Shows the whole window again</source>
        <translation>重新显示整个窗口</translation>
    </message>
    <message>
        <source>Roll up</source>
        <translation>卷起</translation>
    </message>
    <message>
        <source>Leaves only the caption bar of the window</source>
        <translation>只保留窗口的标题栏</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation>关闭窗口</translation>
    </message>
</context>
<context>
    <name>vantrel::SkinSystemMenu</name>
    <message>
        <source>Mi&amp;nimize</source>
        <translation>最小化(&amp;N)</translation>
    </message>
    <message>
        <source>Ma&amp;ximize</source>
        <translation>最大化(&amp;X)</translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation>还原(&amp;R)</translation>
    </message>
    <message>
        <source>Ro&amp;llUp</source>
        <translation>卷起(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>关闭(&amp;C)</translation>
    </message>
</context>
<context>
    <name>vantrel::TForm1</name>
    <message>
        <source>Step1: Type keywords above and click &quot;Search Break Video&quot; button.</source>
        <translation>第 1 步：在上方输入关键词，然后点击“搜索 Break 视频”按钮。</translation>
    </message>
    <message>
        <source>Step2: Drag Break link to the left image.(For example:%1/index/cats-on-a-treadmill.html)</source>
        <translation>第 2 步：将 Break 链接拖到左边的图片上。（例如：%1/index/cats-on-a-treadmill.html）</translation>
    </message>
    <message>
        <source>Step3: Enjoy your %1 video downloading.</source>
        <translation>第 3 步：尽情下载 %1 视频吧。</translation>
    </message>
    <message>
        <source>Search Break Video</source>
        <translation>搜索 Break 视频</translation>
    </message>
    <message>
        <source>Downloading... </source>
        <translation>正在下载... </translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Keywords</source>
        <translation>关键词</translation>
    </message>
    <message>
        <source>Words to search the video site for; Enter searches</source>
        <translation>要在视频网站上搜索的词；按回车键搜索</translation>
    </message>
    <message>
        <source>Shows the videos that match the keywords in the browser below</source>
        <translation>在下方的浏览器中显示与关键词匹配的视频</translation>
    </message>
    <message>
        <source>Drop a video link here</source>
        <translation>将视频链接拖放到这里</translation>
    </message>
    <message>
        <source>Drag the link of a video page here to download its video, or copy the link and press Ctrl+V here, or choose &quot;Paste link&quot; from this panel&apos;s menu</source>
        <translation>把视频页面的链接拖到这里即可下载其视频；也可以复制链接后在这里按 Ctrl+V，或从此面板的菜单中选择“粘贴链接”</translation>
    </message>
    <message>
        <source>Download progress strip</source>
        <translation>下载进度栏</translation>
    </message>
    <message>
        <source>Shown while a video downloads</source>
        <translation>下载视频时显示</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>下载进度</translation>
    </message>
    <message>
        <source>Percentage of the video downloaded</source>
        <translation>视频已下载的百分比</translation>
    </message>
    <message>
        <source>Stops the download and keeps no part of the video</source>
        <translation>停止下载，不保留视频的任何部分</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>下载完成</translation>
    </message>
    <message>
        <source>Open video</source>
        <translation>打开视频</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>在文件夹中显示</translation>
    </message>
    <message>
        <source>Type Keywords Here</source>
        <translation>在此输入关键词</translation>
    </message>
    <message>
        <source>Download stopped</source>
        <translation>下载已停止</translation>
    </message>
</context>
<context>
    <name>vantrel::TGauge</name>
    <message>
        <source>Reconnecting: the connection broke off, the download goes on where it stopped</source>
        <translation>正在重新连接：连接已中断，下载将从中断处继续</translation>
    </message>
</context>
</TS>
