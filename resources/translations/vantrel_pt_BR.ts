<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>CommandLine</name>
    <message>
        <source>Downloads the video behind a video page&apos;s link dropped on the logo.</source>
        <translation>Baixa o vídeo por trás do link de uma página de vídeo solto sobre o logotipo.</translation>
    </message>
    <message>
        <source>Once the start page has loaded, save a PNG of the window at &lt;path&gt; and print its path.</source>
        <translation>Quando a página inicial tiver carregado, salva uma imagem PNG da janela em &lt;path&gt; e mostra o caminho.</translation>
    </message>
    <message>
        <source>End the program once the screenshot is saved.</source>
        <translation>Encerra o programa assim que a captura de tela for salva.</translation>
    </message>
    <message>
        <source>Show no desktop notification when a download ends.</source>
        <translation>Não mostra notificação da área de trabalho quando um download termina.</translation>
    </message>
</context>
<context>
    <name>JobControl</name>
    <message>
        <source>Please Drag URL correctly</source>
        <translation>Arraste uma URL correta, por favor</translation>
    </message>
    <message>
        <source>Download error, please check your internet connection and retry</source>
        <translation>Erro no download, verifique sua conexão com a internet e tente novamente</translation>
    </message>
    <message>
        <source>The Break URL is not correct or too old, Please change another URL</source>
        <translation>A URL do Break não está correta ou é antiga demais, use outra URL</translation>
    </message>
    <message>
        <source>Congratulation</source>
        <translation>Parabéns</translation>
    </message>
    <message>
        <source>Download finished. The video is saved as %1. Do you want to open the folder to view the video?</source>
        <translation>Download concluído. O vídeo foi salvo como %1. Deseja abrir a pasta para ver o vídeo?</translation>
    </message>
</context>
<context>
    <name>LinkHandover</name>
    <message>
        <source>Downloads the video of the link on the clipboard</source>
        <translation>Baixa o vídeo do link que está na área de transferência</translation>
    </message>
</context>
<context>
    <name>vantrel::LinkHandover</name>
    <message>
        <source>Paste link</source>
        <translation>Colar link</translation>
    </message>
</context>
<context>
    <name>vantrel::SkinForm</name>
    <message>
        <source>System menu</source>
        <translation>Menu do sistema</translation>
    </message>
    <message>
        <source>Opens the window menu; a double click closes the window</source>
        <translation>Abre o menu da janela; um clique duplo fecha a janela</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimizar</translation>
    </message>
    <message>
        <source>Sends the window to its taskbar button</source>
        <translation>Manda a janela para o seu botão na barra de tarefas</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Returns the window to its size before maximising</source>
        <translation>Devolve à janela o tamanho que tinha antes de maximizar</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximizar</translation>
    </message>
    <message>
        <source>Makes the window fill the screen&apos;s work area</source>
        <translation>Faz a janela ocupar a área de trabalho da tela</translation>
    </message>
    <message>
        <source>Roll down</source>
        <translation>Desenrolar</translation>
    </message>
    <message>
        <source>Shows the whole window again</source>
        <translation>Mostra a janela inteira de novo</translation>
    </message>
    <message>
        <source>Roll up</source>
        <translation>Enrolar</translation>
    </message>
    <message>
        <source>Leaves only the caption bar of the window</source>
        <translation>Deixa só a barra de título da janela</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation>Fecha a janela</translation>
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
        <translation>&amp;Enrolar</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fechar</translation>
    </message>
</context>
<context>
    <name>vantrel::TForm1</name>
    <message>
        <source>Step1: Type keywords above and click &quot;Search Break Video&quot; button.</source>
        <translation>Passo 1: digite palavras-chave acima e clique no botão &quot;Buscar vídeos do Break&quot;.</translation>
    </message>
    <message>
        <source>Step2: Drag Break link to the left image.(For example:%1/index/cats-on-a-treadmill.html)</source>
        <translation>Passo 2: arraste um link do Break para a imagem à esquerda. (Por exemplo: %1/index/cats-on-a-treadmill.html)</translation>
    </message>
    <message>
        <source>Step3: Enjoy your %1 video downloading.</source>
        <translation>Passo 3: aproveite para baixar seus vídeos do %1.</translation>
    </message>
    <message>
        <source>Search Break Video</source>
        <translation>Buscar vídeos do Break</translation>
    </message>
    <message>
        <source>Downloading... </source>
        <translation>Baixando... </translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Parar</translation>
    </message>
    <message>
        <source>Keywords</source>
        <translation>Palavras-chave</translation>
    </message>
    <message>
        <source>Words to search the video site for; Enter searches</source>
        <translation>Palavras a buscar no site de vídeos; Enter busca</translation>
    </message>
    <message>
        <source>Shows the videos that match the keywords in the browser below</source>
        <translation>Mostra no navegador abaixo os vídeos que correspondem às palavras-chave</translation>
    </message>
    <message>
        <source>Drop a video link here</source>
        <translation>Solte aqui um link de vídeo</translation>
    </message>
    <message>
        <source>Drag the link of a video page here to download its video, or copy the link and press Ctrl+V here, or choose &quot;Paste link&quot; from this panel&apos;s menu</source>
        <translation>Arraste para cá o link de uma página de vídeo para baixar o vídeo, ou copie o link e pressione Ctrl+V aqui, ou escolha &quot;Colar link&quot; no menu deste painel</translation>
    </message>
    <message>
        <source>Download progress strip</source>
        <translation>Faixa de progresso do download</translation>
    </message>
    <message>
        <source>Shown while a video downloads</source>
        <translation>Exibida enquanto um vídeo é baixado</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progresso do download</translation>
    </message>
    <message>
        <source>Percentage of the video downloaded</source>
        <translation>Porcentagem já baixada do vídeo</translation>
    </message>
    <message>
        <source>Stops the download and keeps no part of the video</source>
        <translation>Interrompe o download e não guarda nenhuma parte do vídeo</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Download concluído</translation>
    </message>
    <message>
        <source>Open video</source>
        <translation>Abrir vídeo</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Mostrar na pasta</translation>
    </message>
    <message>
        <source>Type Keywords Here</source>
        <translation>Digite palavras-chave aqui</translation>
    </message>
    <message>
        <source>Download stopped</source>
        <translation>Download interrompido</translation>
    </message>
</context>
<context>
    <name>vantrel::TGauge</name>
    <message>
        <source>Reconnecting: the connection broke off, the download goes on where it stopped</source>
        <translation>Reconectando: a conexão caiu, o download continua de onde parou</translation>
    </message>
</context>
</TS>
