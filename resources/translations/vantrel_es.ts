<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>CommandLine</name>
    <message>
        <source>Downloads the video behind a video page&apos;s link dropped on the logo.</source>
        <translation>Descarga el vídeo que hay tras el enlace de una página de vídeo soltado sobre el logotipo.</translation>
    </message>
    <message>
        <source>Once the start page has loaded, save a PNG of the window at &lt;path&gt; and print its path.</source>
        <translation>Cuando se haya cargado la página de inicio, guarda una imagen PNG de la ventana en &lt;path&gt; y muestra su ruta.</translation>
    </message>
    <message>
        <source>End the program once the screenshot is saved.</source>
        <translation>Cierra el programa una vez guardada la captura de pantalla.</translation>
    </message>
    <message>
        <source>Show no desktop notification when a download ends.</source>
        <translation>No muestra ninguna notificación del escritorio al terminar una descarga.</translation>
    </message>
</context>
<context>
    <name>JobControl</name>
    <message>
        <source>Please Drag URL correctly</source>
        <translation>Arrastre una URL correcta, por favor</translation>
    </message>
    <message>
        <source>Download error, please check your internet connection and retry</source>
        <translation>Error de descarga; compruebe su conexión a Internet y vuelva a intentarlo</translation>
    </message>
    <message>
        <source>The Break URL is not correct or too old, Please change another URL</source>
        <translation>La URL de Break no es correcta o es demasiado antigua; pruebe con otra URL</translation>
    </message>
    <message>
        <source>Congratulation</source>
        <translation>Enhorabuena</translation>
    </message>
    <message>
        <source>Download finished. The video is saved as %1. Do you want to open the folder to view the video?</source>
        <translation>Descarga terminada. El vídeo se ha guardado como %1. ¿Desea abrir la carpeta para ver el vídeo?</translation>
    </message>
</context>
<context>
    <name>LinkHandover</name>
    <message>
        <source>Downloads the video of the link on the clipboard</source>
        <translation>Descarga el vídeo del enlace que hay en el portapapeles</translation>
    </message>
</context>
<context>
    <name>vantrel::LinkHandover</name>
    <message>
        <source>Paste link</source>
        <translation>Pegar enlace</translation>
    </message>
</context>
<context>
    <name>vantrel::SkinForm</name>
    <message>
        <source>System menu</source>
        <translation>Menú del sistema</translation>
    </message>
    <message>
        <source>Opens the window menu; a double click closes the window</source>
        <translation>Abre el menú de la ventana; un doble clic cierra la ventana</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimizar</translation>
    </message>
    <message>
        <source>Sends the window to its taskbar button</source>
        <translation>Envía la ventana a su botón de la barra de tareas</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Returns the window to its size before maximising</source>
        <translation>Devuelve a la ventana el tamaño que tenía antes de maximizarla</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximizar</translation>
    </message>
    <message>
        <source>Makes the window fill the screen&apos;s work area</source>
        <translation>Hace que la ventana ocupe el área de trabajo de la pantalla</translation>
    </message>
    <message>
        <source>Roll down</source>
        <translation>Desenrollar</translation>
    </message>
    <message>
        <source>Shows the whole window again</source>
        <translation>Vuelve a mostrar la ventana entera</translation>
    </message>
    <message>
        <source>Roll up</source>
        <translation>Enrollar</translation>
    </message>
    <message>
        <source>Leaves only the caption bar of the window</source>
        <translation>Deja solo la barra de título de la ventana</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation>Cierra la ventana</translation>
    </message>
</context>
<context>
    <name>vantrel::SkinSystemMenu</name>
    <message>
        <source>Mi&amp;nimize</source>
        <translation>Mi&amp;nimizar</translation>
    </message>
    <message>
        <source>Ma&amp;ximize</source>
        <translation>Ma&amp;ximizar</translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Restaurar</translation>
    </message>
    <message>
        <source>Ro&amp;llUp</source>
        <translation>&amp;Enrollar</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Cerrar</translation>
    </message>
</context>
<context>
    <name>vantrel::TForm1</name>
    <message>
        <source>Step1: Type keywords above and click &quot;Search Break Video&quot; button.</source>
        <translation>Paso 1: escriba palabras clave arriba y pulse el botón «Buscar vídeos de Break».</translation>
    </message>
    <message>
        <source>Step2: Drag Break link to the left image.(For example:%1/index/cats-on-a-treadmill.html)</source>
        <translation>Paso 2: arrastre un enlace de Break a la imagen de la izquierda. (Por ejemplo: %1/index/cats-on-a-treadmill.html)</translation>
    </message>
    <message>
        <source>Step3: Enjoy your %1 video downloading.</source>
        <translation>Paso 3: disfrute descargando sus vídeos de %1.</translation>
    </message>
    <message>
        <source>Search Break Video</source>
        <translation>Buscar vídeos de Break</translation>
    </message>
    <message>
        <source>Downloading... </source>
        <translation>Bajando... </translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Keywords</source>
        <translation>Palabras clave</translation>
    </message>
    <message>
        <source>Words to search the video site for; Enter searches</source>
        <translation>Palabras que buscar en el sitio de vídeos; Intro busca</translation>
    </message>
    <message>
        <source>Shows the videos that match the keywords in the browser below</source>
        <translation>Muestra en el navegador de abajo los vídeos que coinciden con las palabras clave</translation>
    </message>
    <message>
        <source>Drop a video link here</source>
        <translation>Suelte aquí un enlace de vídeo</translation>
    </message>
    <message>
        <source>Drag the link of a video page here to download its video, or copy the link and press Ctrl+V here, or choose &quot;Paste link&quot; from this panel&apos;s menu</source>
        <translation>Arrastre aquí el enlace de una página de vídeo para descargar su vídeo, o copie el enlace y pulse Ctrl+V aquí, o elija «Pegar enlace» en el menú de este panel</translation>
    </message>
    <message>
        <source>Download progress strip</source>
        <translation>Barra de progreso de la descarga</translation>
    </message>
    <message>
        <source>Shown while a video downloads</source>
        <translation>Visible mientras se descarga un vídeo</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progreso de la descarga</translation>
    </message>
    <message>
        <source>Percentage of the video downloaded</source>
        <translation>Porcentaje descargado del vídeo</translation>
    </message>
    <message>
        <source>Stops the download and keeps no part of the video</source>
        <translation>Detiene la descarga y no conserva ninguna parte del vídeo</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Descarga terminada</translation>
    </message>
    <message>
        <source>Open video</source>
        <translation>Abrir vídeo</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Mostrar en la carpeta</translation>
    </message>
    <message>
        <source>Type Keywords Here</source>
        <translation>Escriba aquí palabras clave</translation>
    </message>
    <message>
        <source>Download stopped</source>
        <translation>Descarga detenida</translation>
    </message>
</context>
<context>
    <name>vantrel::TGauge</name>
    <message>
        <source>Reconnecting: the connection broke off, the download goes on where it stopped</source>
        <translation>Reconectando: la conexión se cortó, la descarga sigue donde se detuvo</translation>
    </message>
</context>
</TS>
