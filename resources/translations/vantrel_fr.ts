<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>CommandLine</name>
    <message>
        <source>Downloads the video behind a video page&apos;s link dropped on the logo.</source>
        <translation>Télécharge la vidéo derrière le lien d&apos;une page vidéo déposé sur le logo.</translation>
    </message>
    <message>
        <source>Once the start page has loaded, save a PNG of the window at &lt;path&gt; and print its path.</source>
        <translation>Une fois la page d&apos;accueil chargée, enregistrer une image PNG de la fenêtre dans &lt;path&gt; et afficher son chemin.</translation>
    </message>
    <message>
        <source>End the program once the screenshot is saved.</source>
        <translation>Quitter le programme une fois la capture d&apos;écran enregistrée.</translation>
    </message>
    <message>
        <source>Show no desktop notification when a download ends.</source>
        <translation>N&apos;afficher aucune notification du bureau à la fin d&apos;un téléchargement.</translation>
    </message>
</context>
<context>
    <name>JobControl</name>
    <message>
        <source>Please Drag URL correctly</source>
        <translation>Veuillez faire glisser une URL correcte</translation>
    </message>
    <message>
        <source>Download error, please check your internet connection and retry</source>
        <translation>Erreur de téléchargement, veuillez vérifier votre connexion Internet et réessayer</translation>
    </message>
    <message>
        <source>The Break URL is not correct or too old, Please change another URL</source>
        <translation>L&apos;URL Break est incorrecte ou trop ancienne, veuillez en choisir une autre</translation>
    </message>
    <message>
        <source>Congratulation</source>
        <translation>Félicitations</translation>
    </message>
    <message>
        <source>Download finished. The video is saved as %1. Do you want to open the folder to view the video?</source>
        <translation>Téléchargement terminé. La vidéo est enregistrée sous %1. Voulez-vous ouvrir le dossier pour voir la vidéo ?</translation>
    </message>
</context>
<context>
    <name>LinkHandover</name>
    <message>
        <source>Downloads the video of the link on the clipboard</source>
        <translation>Télécharge la vidéo du lien qui est dans le presse-papiers</translation>
    </message>
</context>
<context>
    <name>vantrel::LinkHandover</name>
    <message>
        <source>Paste link</source>
        <translation>Coller le lien</translation>
    </message>
</context>
<context>
    <name>vantrel::SkinForm</name>
    <message>
        <source>System menu</source>
        <translation>Menu système</translation>
    </message>
    <message>
        <source>Opens the window menu; a double click closes the window</source>
        <translation>Ouvre le menu de la fenêtre ; un double-clic ferme la fenêtre</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Réduire</translation>
    </message>
    <message>
        <source>Sends the window to its taskbar button</source>
        <translation>Range la fenêtre dans son bouton de la barre des tâches</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurer</translation>
    </message>
    <message>
        <source>Returns the window to its size before maximising</source>
        <translation>Rend à la fenêtre sa taille d&apos;avant l&apos;agrandissement</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Agrandir</translation>
    </message>
    <message>
        <source>Makes the window fill the screen&apos;s work area</source>
        <translation>Étend la fenêtre à toute la zone de travail de l&apos;écran</translation>
    </message>
    <message>
        <source>Roll down</source>
        <translation>Dérouler</translation>
    </message>
    <message>
        <source>Shows the whole window again</source>
        <translation>Affiche de nouveau toute la fenêtre</translation>
    </message>
    <message>
        <source>Roll up</source>
        <translation>Enrouler</translation>
    </message>
    <message>
        <source>Leaves only the caption bar of the window</source>
        <translation>Ne laisse que la barre de titre de la fenêtre</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation>Ferme la fenêtre</translation>
    </message>
</context>
<context>
    <name>vantrel::SkinSystemMenu</name>
    <message>
        <source>Mi&amp;nimize</source>
        <translation>&amp;Réduire</translation>
    </message>
    <message>
        <source>Ma&amp;ximize</source>
        <translation>A&amp;grandir</translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation>R&amp;estaurer</translation>
    </message>
    <message>
        <source>Ro&amp;llUp</source>
        <translation>E&amp;nrouler</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
</context>
<context>
    <name>vantrel::TForm1</name>
    <message>
        <source>Step1: Type keywords above and click &quot;Search Break Video&quot; button.</source>
        <translation>Étape 1 : tapez des mots-clés ci-dessus et cliquez sur le bouton « Rechercher sur Break ».</translation>
    </message>
    <message>
        <source>Step2: Drag Break link to the left image.(For example:%1/index/cats-on-a-treadmill.html)</source>
        <translation>Étape 2 : faites glisser un lien Break sur l&apos;image de gauche. (Par exemple : %1/index/cats-on-a-treadmill.html)</translation>
    </message>
    <message>
        <source>Step3: Enjoy your %1 video downloading.</source>
        <translation>Étape 3 : profitez du téléchargement de vos vidéos %1.</translation>
    </message>
    <message>
        <source>Search Break Video</source>
        <translation>Rechercher sur Break</translation>
    </message>
    <message>
        <source>Downloading... </source>
        <translation>Réception... </translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Keywords</source>
        <translation>Mots-clés</translation>
    </message>
    <message>
        <source>Words to search the video site for; Enter searches</source>
        <translation>Mots à rechercher sur le site vidéo ; Entrée lance la recherche</translation>
    </message>
    <message>
        <source>Shows the videos that match the keywords in the browser below</source>
        <translation>Affiche dans le navigateur ci-dessous les vidéos qui correspondent aux mots-clés</translation>
    </message>
    <message>
        <source>Drop a video link here</source>
        <translation>Déposez un lien vidéo ici</translation>
    </message>
    <message>
        <source>Drag the link of a video page here to download its video, or copy the link and press Ctrl+V here, or choose &quot;Paste link&quot; from this panel&apos;s menu</source>
        <translation>Faites glisser ici le lien d&apos;une page vidéo pour télécharger sa vidéo, ou copiez le lien et appuyez ici sur Ctrl+V, ou choisissez « Coller le lien » dans le menu de ce panneau</translation>
    </message>
    <message>
        <source>Download progress strip</source>
        <translation>Bande de progression du téléchargement</translation>
    </message>
    <message>
        <source>Shown while a video downloads</source>
        <translation>Affichée pendant le téléchargement d&apos;une vidéo</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progression du téléchargement</translation>
    </message>
    <message>
        <source>Percentage of the video downloaded</source>
        <translation>Pourcentage téléchargé de la vidéo</translation>
    </message>
    <message>
        <source>Stops the download and keeps no part of the video</source>
        <translation>Arrête le téléchargement et ne garde aucune partie de la vidéo</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Téléchargement terminé</translation>
    </message>
    <message>
        <source>Open video</source>
        <translation>Ouvrir la vidéo</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Afficher dans le dossier</translation>
    </message>
    <message>
        <source>Type Keywords Here</source>
        <translation>Tapez des mots-clés ici</translation>
    </message>
    <message>
        <source>Download stopped</source>
        <translation>Téléchargement arrêté</translation>
    </message>
</context>
<context>
    <name>vantrel::TGauge</name>
    <message>
        <source>Reconnecting: the connection broke off, the download goes on where it stopped</source>
        <translation>Reconnexion : la connexion a été coupée, le téléchargement reprend là où il s’est arrêté</translation>
    </message>
</context>
</TS>
