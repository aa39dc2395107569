' A Basic host of GLW.Application: creates the class by its name and calls
' every method, writing what it gets into the folder given (results.txt, in
' UTF-16, one line per call, "OK" last when the script ran to its end).
' Arguments: the fixtures' folder, the output folder.
Option Explicit

Dim data, out, fso, results, app, texte, rendu, lettrage, fichier
data = WScript.Arguments(0)
out = WScript.Arguments(1)
Set fso = CreateObject("Scripting.FileSystemObject")
Set results = fso.CreateTextFile(out & "\results.txt", True, True)

Set app = CreateObject("GLW.Application")

' MontreProgression omitted: true.
results.WriteLine "ConvImgVersASCII bmp " & CInt(app.ConvImgVersASCII(data & "\rgb-24bit.bmp", out & "\bmp.txt", 2, 0.5, ""))
results.WriteLine "ConvImgVersASCII jpeg " & CInt(app.ConvImgVersASCII(data & "\grey.jpg", out & "\jpeg.txt", 1, 0.5, " .:-=+*#%@", False))
results.WriteLine "ConvASCIIVersImg " & CInt(app.ConvASCIIVersImg(data & "\painting.txt", out & "\painting.bmp", 2, 0.5, ""))
results.WriteLine "ConvCoul " & app.ConvCoul(128, 2) & " " & app.ConvCoul(200, 0) & " " & app.ConvCoul(90, 6)
results.WriteLine "Luminosite " & app.Luminosite(8421376) & " " & app.Luminosite(16777215) & " " & app.Luminosite(1193046)

texte = "Glyphe"
rendu = 2
lettrage = app.GenerateurTexte(texte, rendu)
Set fichier = fso.CreateTextFile(out & "\banner.txt", True, True)
fichier.Write lettrage
fichier.Close
results.WriteLine "GenerateurTexte sTxt " & texte

app.About
app.APropos
' No GLW.exe beside the library: the error box, and 0.
results.WriteLine "OuvrirGLW " & app.OuvrirGLW()
app.Annule

' A failure of the text to picture reaches the host as its error.
On Error Resume Next
app.ConvASCIIVersImg data & "\absent.txt", out & "\absent.bmp", 1, 1, ""
results.WriteLine "Erreur " & Err.Number & " " & Err.Description
On Error GoTo 0

results.WriteLine "OK"
results.Close
