<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CommandLine</name>
    <message>
        <source>Downloads the video behind a video page&apos;s link dropped on the logo.</source>
        <translation>Lädt das Video hinter dem Link einer Videoseite herunter, der auf das Logo gezogen wird.</translation>
    </message>
    <message>
        <source>Once the start page has loaded, save a PNG of the window at &lt;path&gt; and print its path.</source>
        <translation>Sobald die Startseite geladen ist, ein PNG-Bild des Fensters unter &lt;path&gt; speichern und den Pfad ausgeben.</translation>
    </message>
    <message>
        <source>End the program once the screenshot is saved.</source>
        <translation>Das Programm beenden, sobald das Bildschirmfoto gespeichert ist.</translation>
    </message>
    <message>
        <source>Show no desktop notification when a download ends.</source>
        <translation>Keine Desktop-Benachrichtigung zeigen, wenn ein Download endet.</translation>
    </message>
</context>
<context>
    <name>JobControl</name>
    <message>
        <source>Please Drag URL correctly</source>
        <translation>Bitte ziehen Sie eine gültige URL herüber</translation>
    </message>
    <message>
        <source>Download error, please check your internet connection and retry</source>
        <translation>Downloadfehler. Bitte prüfen Sie Ihre Internetverbindung und versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>The Break URL is not correct or too old, Please change another URL</source>
        <translation>Die Break-URL ist falsch oder zu alt. Bitte nehmen Sie eine andere URL</translation>
    </message>
    <message>
        <source>Congratulation</source>
        <translation>Glückwunsch</translation>
    </message>
    <message>
        <source>Download finished. The video is saved as %1. Do you want to open the folder to view the video?</source>
        <translation>Download abgeschlossen. Das Video ist gespeichert als %1. Möchten Sie den Ordner öffnen, um das Video anzusehen?</translation>
    </message>
</context>
<context>
    <name>LinkHandover</name>
    <message>
        <source>Downloads the video of the link on the clipboard</source>
        <translation>Lädt das Video des Links in der Zwischenablage herunter</translation>
    </message>
</context>
<context>
    <name>vantrel::LinkHandover</name>
    <message>
        <source>Paste link</source>
        <translation>Link einfügen</translation>
    </message>
</context>
<context>
    <name>vantrel::SkinForm</name>
    <message>
        <source>System menu</source>
        <translation>Systemmenü</translation>
    </message>
    <message>
        <source>Opens the window menu; a double click closes the window</source>
        <translation>Öffnet das Fenstermenü; ein Doppelklick schließt das Fenster</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Sends the window to its taskbar button</source>
        <translation>Legt das Fenster auf seine Schaltfläche in der Taskleiste ab</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Returns the window to its size before maximising</source>
        <translation>Gibt dem Fenster seine Größe vor dem Maximieren zurück</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximieren</translation>
    </message>
    <message>
        <source>Makes the window fill the screen&apos;s work area</source>
        <translation>Lässt das Fenster den Arbeitsbereich des Bildschirms füllen</translation>
    </message>
    <message>
        <source>Roll down</source>
        <translation>Abrollen</translation>
    </message>
    <message>
        <source>Shows the whole window again</source>
        <translation>Zeigt wieder das ganze Fenster</translation>
    </message>
    <message>
        <source>Roll up</source>
        <translation>Aufrollen</translation>
    </message>
    <message>
        <source>Leaves only the caption bar of the window</source>
        <translation>Lässt vom Fenster nur die Titelleiste stehen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation>Schließt das Fenster</translation>
    </message>
</context>
<context>
    <name>vantrel::SkinSystemMenu</name>
    <message>
        <source>Mi&amp;nimize</source>
        <translation>Mi&amp;nimieren</translation>
    </message>
    <message>
        <source>Ma&amp;ximize</source>
        <translation>Ma&amp;ximieren</translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Wiederherstellen</translation>
    </message>
    <message>
        <source>Ro&amp;llUp</source>
        <translation>&amp;Aufrollen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
</context>
<context>
    <name>vantrel::TForm1</name>
    <message>
        <source>Step1: Type keywords above and click &quot;Search Break Video&quot; button.</source>
        <translation>Schritt 1: Stichwörter oben eingeben und auf „Break-Videos suchen“ klicken.</translation>
    </message>
    <message>
        <source>Step2: Drag Break link to the left image.(For example:%1/index/cats-on-a-treadmill.html)</source>
        <translation>Schritt 2: Einen Break-Link auf das Bild links ziehen. (Zum Beispiel: %1/index/cats-on-a-treadmill.html)</translation>
    </message>
    <message>
        <source>Step3: Enjoy your %1 video downloading.</source>
        <translation>Schritt 3: Viel Freude beim Herunterladen von %1-Videos.</translation>
    </message>
    <message>
        <source>Search Break Video</source>
        <translation>Break-Videos suchen</translation>
    </message>
    <message>
        <source>Downloading... </source>
        <translation>Lädt... </translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Keywords</source>
        <translation>Stichwörter</translation>
    </message>
    <message>
        <source>Words to search the video site for; Enter searches</source>
        <translation>Wörter, nach denen auf der Videoseite gesucht wird; die Eingabetaste sucht</translation>
    </message>
    <message>
        <source>Shows the videos that match the keywords in the browser below</source>
        <translation>Zeigt die zu den Stichwörtern passenden Videos im Browser darunter</translation>
    </message>
    <message>
        <source>Drop a video link here</source>
        <translation>Videolink hier ablegen</translation>
    </message>
    <message>
        <source>Drag the link of a video page here to download its video, or copy the link and press Ctrl+V here, or choose &quot;Paste link&quot; from this panel&apos;s menu</source>
        <translation>Ziehen Sie den Link einer Videoseite hierher, um sein Video herunterzuladen, oder kopieren Sie den Link und drücken Sie hier Strg+V, oder wählen Sie „Link einfügen“ im Menü dieses Felds</translation>
    </message>
    <message>
        <source>Download progress strip</source>
        <translation>Download-Fortschrittsleiste</translation>
    </message>
    <message>
        <source>Shown while a video downloads</source>
        <translation>Sichtbar, während ein Video heruntergeladen wird</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Download-Fortschritt</translation>
    </message>
    <message>
        <source>Percentage of the video downloaded</source>
        <translation>Heruntergeladener Anteil des Videos in Prozent</translation>
    </message>
    <message>
        <source>Stops the download and keeps no part of the video</source>
        <translation>Bricht den Download ab und behält nichts vom Video</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Download abgeschlossen</translation>
    </message>
    <message>
        <source>Open video</source>
        <translation>Video öffnen</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>Type Keywords Here</source>
        <translation>Stichwörter hier eingeben</translation>
    </message>
    <message>
        <source>Download stopped</source>
        <translation>Download gestoppt</translation>
    </message>
</context>
<context>
    <name>vantrel::TGauge</name>
    <message>
        <source>Reconnecting: the connection broke off, the download goes on where it stopped</source>
        <translation>Verbindung wird wiederhergestellt: Die Verbindung ist abgebrochen, der Download geht dort weiter, wo er aufgehört hat</translation>
    </message>
</context>
</TS>
